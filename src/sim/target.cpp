#include "sim/target.h"

#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "sim/at25_target.h"
#include "sim/at26_target.h"
#include "sim/at45_target.h"
#include "sim/at89s_target.h"
#include "sim/avr_target.h"

namespace torvu::sim {

std::unique_ptr<Target> MakeTarget(const BoardOptions& options, std::string& error) {
  const int index = FindByName(options.part);
  if (index < 0) {
    error = "unknown part: " + options.part;
    return nullptr;
  }
  const DeviceRecord& record = DeviceAt(index);
  // One target per kind of part.
  switch (record.kind) {
    case PartKind::Avr:
      return std::make_unique<AvrTarget>(record, ModelOf(index), options);
    case PartKind::At89s:
    case PartKind::At89s8253:
      return std::make_unique<At89sTarget>(record, ModelOf(index), options);
    case PartKind::At25:
      return std::make_unique<At25Target>(record);
    case PartKind::At26:
      return std::make_unique<At26Target>(record);
    case PartKind::At45:
      return std::make_unique<At45Target>(record, options.binaryPages);
  }
  error = "the virtual board does not model this family: " + options.part;
  return nullptr;
}

}  // namespace torvu::sim
