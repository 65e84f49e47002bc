// The family list and the device list of the main window, without a toolkit: the window
// (or any other front end) shows `familyEntries()`/`deviceEntries()` and their selections.
#pragma once

#include <string>
#include <vector>

namespace torvu {

// What a change of selection asks of the owner of the project and of the window.
struct SelectionOutcome {
  int deviceIndex = 0;         // the project's device after the change
  bool projectModified = false;  // the project's device changed by a pick in the device list
  bool calibrationEnabled = false;    // "Read &Calibration Byte"
  bool readSignatureEnabled = false;  // the "Read signature" button
};

class DeviceSelector {
 public:
  // Both lists filled: the nine family labels, the AT25 parts; entry 0 chosen in both.
  void InitSelectors();

  // Chooses the record's family, lists that family and chooses the record.
  void ShowDevice(int index);

  // The user chose another family: its first record becomes the project's device without
  // marking the project modified, then the selection is applied.
  SelectionOutcome OnFamilyChanged(int familyPos, int projectDeviceIndex);

  // The user chose an entry of the device list.
  SelectionOutcome OnDeviceChanged(int devicePos, int projectDeviceIndex);

  // Applies the present selection to the project's device index.
  SelectionOutcome ApplySelection(int projectDeviceIndex);

  const std::vector<std::string>& familyEntries() const { return m_families; }
  const std::vector<std::string>& deviceEntries() const { return m_devices; }
  int familySelection() const { return m_familySel; }
  int deviceSelection() const { return m_deviceSel; }

 private:
  void FillDevices(int familyPos);

  std::vector<std::string> m_families;
  std::vector<std::string> m_devices;
  int m_familySel = -1;
  int m_deviceSel = -1;
};

}  // namespace torvu
