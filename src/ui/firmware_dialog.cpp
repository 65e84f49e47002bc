#include "ui/firmware_dialog.h"

#include <QLabel>
#include <QRadioButton>

#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"

namespace torvu {

CSelfProgramSettings::CSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion,
                                           QWidget* parent)
    : CLayoutDialog(layouts::kSelfProgramLayout, parent), m_currentVersion(currentVersion), m_newVersion(newVersion) {
  TranslateWindow(this, layouts::kSelfProgramDialog);
  ControlAs<QRadioButton>(kNormalSpeed)->setChecked(true);
  // After the translation, which puts "-" into both version fields.
  ControlAs<QLabel>(kCurrentVersion)->setText(QString::fromStdString(m_currentVersion));
  ControlAs<QLabel>(kNewVersion)->setText(QString::fromStdString(m_newVersion));
}

void CSelfProgramSettings::OnOk() {
  m_normalSpeed = ControlAs<QRadioButton>(kNormalSpeed)->isChecked();
  accept();
}

}  // namespace torvu
