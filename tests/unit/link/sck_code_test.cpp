#include <gtest/gtest.h>

#include "devices/device_catalogue.h"
#include "link/board_connection.h"

namespace torvu {
namespace {

// The SCK code sent for a project's SCK period: every position of the list, a position outside
// it (an edited project file) taken as the nearest end, and the AT89S8253's bit 2.
TEST(SckCode, EveryPeriodItsCodeOutsideTheListTheNearestEnd) {
  struct Case {
    const char* part;
    int spiPeriod;
    uint8_t code;
  };
  const Case cases[] = {
      {"ATmega8/8A", 0, 0x80},   {"ATmega8/8A", 1, 0x00},  {"ATmega8/8A", 2, 0x81},  {"ATmega8/8A", 3, 0x01},
      {"ATmega8/8A", 4, 0x82},   {"ATmega8/8A", 5, 0x02},  {"ATmega8/8A", 6, 0x03},  {"ATmega8/8A", 7, 0xFF},
      {"ATmega8/8A", -1, 0x80},  {"ATmega8/8A", 8, 0xFF},  {"ATmega8/8A", 1000, 0xFF},
      {"AT89S8253", 1, 0x04},    {"AT89S8253", 4, 0x86},   {"AT89S8253", 7, 0xFF},
  };
  for (const Case& c : cases) {
    const int part = FindByName(c.part);
    ASSERT_GE(part, 0) << c.part;
    EXPECT_EQ(SckCode(c.spiPeriod, part), c.code) << c.part << " at " << c.spiPeriod;
  }
}

}  // namespace
}  // namespace torvu
