#include "ui/layout_dialog.h"

#include <QPushButton>

namespace torvu {

CLayoutDialog::CLayoutDialog(const layouts::DialogLayout& layout, QWidget* parent) : QDialog(parent), m_layout(layout) {
  setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(QString::fromUtf8(layout.title));
  setFixedSize(BuildControls(layout, this));
  if (auto* ok = ControlAs<QPushButton>(layouts::kIdOk)) connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  if (auto* cancel = ControlAs<QPushButton>(layouts::kIdCancel)) {
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
}

}  // namespace torvu
