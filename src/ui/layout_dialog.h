// A fixed-size modal dialog built from its layout table. OK (id 1) runs OnOk, Cancel (id 2)
// and Escape run reject().
#pragma once

#include <QDialog>

#include "ui/dialog_builder.h"
#include "ui/layouts/layout_types.h"

namespace torvu {

class CLayoutDialog : public QDialog {
  Q_OBJECT

 public:
  CLayoutDialog(const layouts::DialogLayout& layout, QWidget* parent);

  QWidget* Control(int id) const { return FindControl(this, id); }
  template <typename T>
  T* ControlAs(int id) const {
    return FindControlAs<T>(this, id);
  }

 protected:
  // OK pressed (or Enter on the default button); the default accepts.
  virtual void OnOk() { accept(); }

  const layouts::DialogLayout& layout() const { return m_layout; }

 private:
  const layouts::DialogLayout& m_layout;
};

}  // namespace torvu
