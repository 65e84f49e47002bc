// Built only by its test, which expects it to fail: a mapping over PartKind that misses a kind
// does not compile.
#include "devices/device_catalogue.h"

namespace torvu {

int KindProbe(PartKind kind) {
  switch (kind) {
    case PartKind::Avr: return 1;
    case PartKind::At89s: return 2;
    case PartKind::At89s8253: return 3;
    case PartKind::At25: return 4;
    case PartKind::At26: return 5;
  }
  return 0;
}

}  // namespace torvu
