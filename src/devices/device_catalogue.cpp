#include "devices/device_catalogue.h"

namespace torvu {

std::string_view FamilyLabel(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::AT25: return "AT25...";
    case DeviceFamily::AT26: return "AT26...";
    case DeviceFamily::AT45: return "AT45...";
    case DeviceFamily::AT86: return "AT86...";
    case DeviceFamily::AT89S: return "AT89S...";
    case DeviceFamily::AT90: return "AT90...";
    case DeviceFamily::ATtiny: return "ATtiny...";
    case DeviceFamily::ATmega: return "ATmega...";
    case DeviceFamily::ATA: return "ATA...";
  }
  return {};
}

std::string_view FamilyEnumerator(DeviceFamily family) {
  std::string_view label = FamilyLabel(family);
  return label.substr(0, label.size() - 3);
}

const DeviceRecord& DeviceAt(int index) { return kDevices.at(static_cast<size_t>(index)); }

int FindByName(std::string_view name) {
  for (int i = 0; i < kDeviceCount; ++i) {
    if (name == kDevices[i].name) return i;
  }
  return -1;
}

int FindBySignature(uint8_t b0, uint8_t b1, uint8_t b2) {
  if (b0 != 0x1E && b0 != 0x1F) return -1;
  const Signature wanted{b0, b1, b2};
  for (int i = 0; i < kDeviceCount; ++i) {
    if (kDevices[i].signature == wanted || kDevices[i].altSignature == wanted) return i;
  }
  return -1;
}

int FindByDeviceNo(int deviceNo) {
  for (int i = 0; i < kDeviceCount; ++i) {
    if (kDevices[i].deviceNo == deviceNo) return i;
  }
  return 0;
}

int IndexFromSelection(int familyPos, int devicePos) {
  if (devicePos < 0) return -1;
  int count = 0;
  for (int i = 0; i < kDeviceCount; ++i) {
    if (static_cast<int>(kDevices[i].family) != familyPos) continue;
    if (count == devicePos) return i;
    ++count;
  }
  return -1;
}

int PositionInFamily(int index) {
  const DeviceFamily family = DeviceAt(index).family;
  int position = 0;
  for (int i = 0; i < index; ++i) {
    if (kDevices[i].family == family) ++position;
  }
  return position;
}

}  // namespace torvu
