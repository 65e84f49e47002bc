#include "devices/device_selector.h"

#include "devices/device_catalogue.h"

namespace torvu {

void DeviceSelector::InitSelectors() {
  m_families.clear();
  for (int f = 0; f < kFamilyCount; ++f) {
    m_families.emplace_back(FamilyLabel(static_cast<DeviceFamily>(f)));
  }
  m_familySel = 0;
  FillDevices(0);
  m_deviceSel = 0;
}

void DeviceSelector::FillDevices(int familyPos) {
  m_devices.clear();
  for (const DeviceRecord& record : kDevices) {
    if (static_cast<int>(record.family) == familyPos) m_devices.emplace_back(record.name);
  }
}

void DeviceSelector::ShowDevice(int index) {
  if (m_families.empty()) InitSelectors();
  m_familySel = static_cast<int>(DeviceAt(index).family);
  FillDevices(m_familySel);
  m_deviceSel = PositionInFamily(index);
}

SelectionOutcome DeviceSelector::OnFamilyChanged(int familyPos, int projectDeviceIndex) {
  if (familyPos < 0 || familyPos >= kFamilyCount) return ApplySelection(projectDeviceIndex);
  m_familySel = familyPos;
  FillDevices(familyPos);
  // Every family has parts, so the first one always exists.
  const int first = IndexFromSelection(familyPos, 0);
  m_deviceSel = 0;
  return ApplySelection(first);
}

SelectionOutcome DeviceSelector::OnDeviceChanged(int devicePos, int projectDeviceIndex) {
  if (devicePos >= 0 && devicePos < static_cast<int>(m_devices.size())) m_deviceSel = devicePos;
  return ApplySelection(projectDeviceIndex);
}

SelectionOutcome DeviceSelector::ApplySelection(int projectDeviceIndex) {
  SelectionOutcome outcome;
  outcome.deviceIndex = projectDeviceIndex;
  const int chosen = IndexFromSelection(m_familySel, m_deviceSel);
  if (chosen >= 0 && chosen != projectDeviceIndex) {
    outcome.deviceIndex = chosen;
    outcome.projectModified = true;
  }
  const DeviceRecord& record = DeviceAt(outcome.deviceIndex);
  outcome.calibrationEnabled = record.calibrationCount != 0;
  outcome.readSignatureEnabled = PartTraitsOf(record.kind).readsSignature;
  ShowDevice(outcome.deviceIndex);
  return outcome;
}

}  // namespace torvu
