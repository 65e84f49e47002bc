/*
 * Checks and reads the Project Settings number and address fields without toolkit calls, and maps
 * a stored reset strobe length to its slider position. CheckIntegerField trims blanks, accepts one
 * leading '+' and returns either a refusal text or nothing with the value set. BringIntoRange
 * reuses that check without a range, so a greyed-out field keeps its last good value.
 * CheckAddressField only decides whether an address text is accepted; ParseAddressField reads its
 * leading hexadecimal digits into a number.
 */
#include "ui/options_rules.h"

#include <cctype>
#include <algorithm>
#include <charconv>

#include "app/messages.h"

namespace torvu {

// Linear scan of the ascending lengths: a stored value between two entries moves up to the longer
// one, and anything past the last entry lands on the last position.
int StrobePosition(int milliseconds) {
  for (size_t i = 0; i < kResetStrobeLengths.size(); ++i) {
    if (kResetStrobeLengths[i] >= milliseconds) return static_cast<int>(i);
  }
  return static_cast<int>(kResetStrobeLengths.size()) - 1;
}

std::optional<std::string> CheckIntegerField(const std::string& text, std::optional<std::pair<int, int>> range,
                                             int& value) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // The '+' is skipped by hand because std::from_chars accepts a leading '-' but not a '+'; " +12
  // " therefore gives 12.
  if (begin < end && text[begin] == '+') ++begin;
  int number = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  const auto [rest, error] = std::from_chars(first, last, number);
  // rest != last refuses trailing junk such as "12a", and an all-blank text leaves begin == end
  // and is refused too.
  if (begin == end || error != std::errc() || rest != last) {
    return std::string(InLanguage("Enter an integer.", "Введите целое число."));
  }
  if (range && (number < range->first || number > range->second)) {
    return FormatText(InLanguage("Enter an integer between %d and %d.", "Введите целое число от %d до %d."),
                      range->first, range->second);
  }
  value = number;
  return std::nullopt;
}

// value is changed only when the text parses, so with range (1, 255) and previous 10, "500" gives
// 255 while "abc" gives 10.
int BringIntoRange(const std::string& text, std::optional<std::pair<int, int>> range, int previous) {
  int value = previous;
  CheckIntegerField(text, std::nullopt, value);
  if (range) value = std::clamp(value, range->first, range->second);
  return value;
}

std::optional<std::string> CheckAddressField(const std::string& text) {
  if (text.size() > static_cast<size_t>(kAddressMaxChars)) {
    return FormatText(InLanguage("Enter no more than %d characters.", "Введите не более %d символов."),
                      kAddressMaxChars);
  }
  // A hexadecimal number and nothing else: blanks around it and a "0x" before it are allowed.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // The "> 2" keeps a bare "0x" from being stripped: its 'x' then fails the digit test and the
  // text is refused, while "0x1" becomes "1" and is accepted.
  if (end - begin > 2 && text[begin] == '0' && (text[begin + 1] == 'x' || text[begin + 1] == 'X')) begin += 2;
  const bool digitsOnly = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(begin), text.begin() + static_cast<std::ptrdiff_t>(end),
                                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  if (begin == end || !digitsOnly) {
    return std::string(InLanguage("Enter a hexadecimal number.", "Введите шестнадцатеричное число."));
  }
  return std::nullopt;
}

int32_t ParseAddressField(const std::string& text, int32_t previous) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  // The "0x" is skipped only when a hex digit follows, so "0xG" parses its leading "0" and gives
  // 0; "  0x1F" gives 31.
  if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
    at += 2;
  }
  uint32_t value = 0;
  const char* first = text.data() + at;
  const auto [rest, error] = std::from_chars(first, text.data() + text.size(), value, 16);
  // No digit at all, or more digits than 32 bits hold, keeps `previous`.
  if (rest == first || error != std::errc()) return previous;
  return static_cast<int32_t>(value);
}

}  // namespace torvu
