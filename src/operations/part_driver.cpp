/*
 * Looks up the one shared driver constant for each PartKind and returns it by reference.
 */
#include "operations/part_driver.h"

namespace torvu {

const PartDriver& DriverOf(PartKind kind) {
  switch (kind) {
    case PartKind::Avr: return kAvrDriver;
    case PartKind::At89s: return kAt89sDriver;
    case PartKind::At89s8253: return kAt89s8253Driver;
    case PartKind::At25: return kAt25Driver;
    case PartKind::At26: return kAt26Driver;
    case PartKind::At45: return kAt45Driver;
  }
  // A value outside the listed kinds falls through the switch and gets the AVR driver.
  return kAvrDriver;
}

}  // namespace torvu
