// Self-Program Settings (dialog 150): the board's current firmware version, the version the
// program carries, and the transfer speed of the update.
#pragma once

#include <string>

#include "ui/layout_dialog.h"

namespace torvu {

class CSelfProgramSettings : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kCurrentVersion = 1155;
  static constexpr int kNewVersion = 1157;
  static constexpr int kNormalSpeed = 1158;
  static constexpr int kReducedSpeed = 1159;

  CSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion, QWidget* parent = nullptr);

  // Whether "Program at normal speed" was chosen; false until the dialog closed with Update.
  bool normalSpeed() const { return m_normalSpeed; }

 protected:
  void OnOk() override;

 private:
  std::string m_currentVersion;
  std::string m_newVersion;
  bool m_normalSpeed = false;
};

}  // namespace torvu
