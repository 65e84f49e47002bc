// CResizingDialog: a resizable dialog whose controls follow the window's edges by rule. The
// controls live in a client area under an optional menu bar; the window cannot be made
// smaller than the size it was built with.
#pragma once

#include <QDialog>
#include <QList>
#include <QSize>
#include <cstdint>

#include "ui/layouts/layout_types.h"

class QMenuBar;
class QVBoxLayout;

namespace torvu {

class CResizingDialog : public QDialog {
  Q_OBJECT

 public:
  CResizingDialog(const layouts::DialogLayout& layout, QWidget* parent = nullptr);

  // The area the controls are placed in (the window below its menu bar).
  QWidget* client() const { return m_client; }
  QSize initialClientSize() const { return m_initialClientSize; }

  // Puts a menu bar above the client area; the dialog takes it over.
  void SetMenuBar(QMenuBar* bar);

  // Appends a rule: `flags` of layouts::resize for control `id`. An entry without flags is
  // ignored when applied.
  void AddResizeRule(int id, uint16_t flags);
  // Appends the rules of every row of the layout that has one.
  void AddResizeRules(const layouts::DialogLayout& layout);

 protected:
  // Called after the rules have been applied for a change of the client size.
  virtual void ClientResized() {}

  // Makes the client area larger than the layout built it by `extra`, moving and stretching
  // the controls by their rules; the larger size becomes the smallest the window may take.
  // For controls whose contents need more room than the layout gives them.
  void EnlargeClient(QSize extra);

 private:
  friend class ResizingClient;
  void ApplyRules(QSize newSize);

  struct Rule {
    int id;
    uint16_t flags;
  };
  QVBoxLayout* m_layout;
  QWidget* m_client;
  QSize m_initialClientSize;
  QSize m_lastClientSize;  // the client size the controls are placed for
  QList<Rule> m_rules;
};

}  // namespace torvu
