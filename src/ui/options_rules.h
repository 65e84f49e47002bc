// What the Project Settings dialog takes from its fields, without the toolkit: the reset
// strobe lengths of its slider, the checks of its number fields and the reading of its
// hexadecimal address fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/sck_and_strobe.h"

namespace torvu {

// The slider position (in kResetStrobeLengths) of a stored length: the first length at least as long, the last one for
// anything longer.
int StrobePosition(int milliseconds);

// The address fields take at most this many characters.
inline constexpr int kAddressMaxChars = 8;

// The text a number field is refused with (in the current language), or nothing with `value`
// set. No range: any integer.
std::optional<std::string> CheckIntegerField(const std::string& text, std::optional<std::pair<int, int>> range,
                                             int& value);

// The value of a field that is switched off (greyed out): its number when it holds one,
// otherwise `previous`, brought into `range`. Nobody can correct such a field, so it is never
// refused.
int BringIntoRange(const std::string& text, std::optional<std::pair<int, int>> range, int previous);

// The address field's text: refused when longer than kAddressMaxChars or when it is no
// hexadecimal number (empty, "ZZ", "12G4"); blanks around it and a "0x" before it are allowed.
std::optional<std::string> CheckAddressField(const std::string& text);

// The hexadecimal number at the start of `text` (blanks and a "0x" before it are skipped); the
// digits up to the first other character count ("1fG0" is 0x1F). `previous` when the text
// does not start with a hexadecimal digit.
int32_t ParseAddressField(const std::string& text, int32_t previous);

}  // namespace torvu
