// Self-Program Settings (dialog 150): the board's current firmware version, the version the
// program carries, and the transfer speed of the update.
#pragma once

#include <string>

#include "ui/layout_dialog.h"
#include "app/control_ids.h"

namespace torvu {

class CSelfProgramSettings : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kCurrentVersion = ids::self_program::kCurrentVersion;
  static constexpr int kNewVersion = ids::self_program::kNewVersion;
  static constexpr int kNormalSpeed = ids::self_program::kNormalSpeed;
  static constexpr int kReducedSpeed = ids::self_program::kReducedSpeed;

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
