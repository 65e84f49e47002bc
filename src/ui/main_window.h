// The main window: a thin view over the core.
#pragma once

#include <QDialog>
#include <QLabel>
#include <memory>

#include "ui/qt_user_interface.h"

namespace torvu {

class CQX1Dlg : public QDialog {
  Q_OBJECT

 public:
  explicit CQX1Dlg(QWidget* parent = nullptr);
  ~CQX1Dlg() override;

  UserInterface& ui() { return *m_ui; }

  // "<project path> - <program title>"; "[Unspecified]" without a project.
  void RefreshTitle();

 private:
  QLabel* m_statusLine = nullptr;
  std::unique_ptr<QtUserInterface> m_ui;
};

}  // namespace torvu
