// The Project Settings fields without the toolkit: strobe lengths, number and address fields.
#include <gtest/gtest.h>

#include "ui/options_rules.h"

namespace torvu {
namespace {

TEST(StrobePosition, FirstLengthAtLeastAsLongAndTheLongestAbove) {
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {20, 0}, {21, 1}, {120, 3}, {150, 3},
                                       {400, 5}, {1000, 6}, {5000, 6}};
  for (const auto& [ms, position] : cases) EXPECT_EQ(StrobePosition(ms), position) << ms;
}

TEST(CheckIntegerField, RangesAndTexts) {
  using Range = std::optional<std::pair<int, int>>;
  struct Case {
    const char* text;
    Range range;
    const char* error;  // nullptr: accepted
    int value;
  };
  const Case cases[] = {
      {"0", std::pair{0, 36}, nullptr, 0},
      {"36", std::pair{0, 36}, nullptr, 36},
      {"37", std::pair{0, 36}, "Enter an integer between 0 and 36.", 0},
      {"-1", std::pair{0, 36}, "Enter an integer between 0 and 36.", 0},
      {"3", std::pair{3, 50}, nullptr, 3},
      {"2", std::pair{3, 50}, "Enter an integer between 3 and 50.", 0},
      {"51", std::pair{3, 50}, "Enter an integer between 3 and 50.", 0},
      {" 50 ", std::pair{3, 50}, nullptr, 50},
      {"500", std::nullopt, nullptr, 500},
      {"-7", std::nullopt, nullptr, -7},
      {"", std::nullopt, "Enter an integer.", 0},
      {"1x", std::pair{0, 36}, "Enter an integer.", 0},
      {"99999999999", std::nullopt, "Enter an integer.", 0},
  };
  for (const Case& c : cases) {
    int value = -1000;
    const auto error = CheckIntegerField(c.text, c.range, value);
    if (c.error == nullptr) {
      EXPECT_FALSE(error) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(error.value_or(""), c.error) << c.text;
      EXPECT_EQ(value, -1000) << "left alone: " << c.text;
    }
  }
}

TEST(AddressField, HexadecimalUpToTheFirstOtherCharacter) {
  const std::pair<const char*, int32_t> cases[] = {
      {"1fG0", 0x1F}, {"1F", 0x1F}, {"0", 0}, {" 10", 0x10}, {"0x20", 0x20}, {"FFFFFFFF", -1},
      {"G1", 77},     {"", 77},     {"-5", 77},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseAddressField(text, 77), value) << text;
  EXPECT_FALSE(CheckAddressField("12345678"));
  EXPECT_EQ(CheckAddressField("123456789").value_or(""), "Enter no more than 8 characters.");
}

}  // namespace
}  // namespace torvu
