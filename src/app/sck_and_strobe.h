// The programming clock (SCK) periods and the reset strobe lengths a project chooses from, with
// their defaults: kept once for the project file, the Project Settings dialog, the main window's
// SCK list and the board connection.
#pragma once

#include <array>
#include <cstdint>

namespace torvu {

struct SckPeriod {
  const char* label;         // as the SCK lists show it
  uint8_t code;              // the SCK code the board is sent for it
  const char* russianLabel;  // the same in Russian (UTF-8)
};

// The SCK periods by position: the project's SPIPeriod is a position in this list.
inline constexpr std::array<SckPeriod, 8> kSckPeriods = {{
    {"0.25 uS (4 MHz)", 0x80, "0,25 мкс (4 МГц)"},
    {"0.5 uS (2 MHz)", 0x00, "0,5 мкс (2 МГц)"},
    {"1 uS (1 MHz)", 0x81, "1 мкс (1 МГц)"},
    {"2 uS (500 kHz)", 0x01, "2 мкс (500 кГц)"},
    {"4 uS (250 kHz)", 0x82, "4 мкс (250 кГц)"},
    {"8 uS (125 kHz)", 0x02, "8 мкс (125 кГц)"},
    {"16 uS (60 kHz)", 0x03, "16 мкс (60 кГц)"},
    {"150 uS (7 kHz)", 0xFF, "150 мкс (7 кГц)"},
}};
inline constexpr int32_t kSpiPeriodCount = static_cast<int32_t>(kSckPeriods.size());

// An AT45 DataFlash is always clocked with this code, whatever the project chooses.
inline constexpr uint8_t kDataFlashSckCode = 0x04;
// The bit added to the SCK code for a part of the AT89S8253's instruction set.
inline constexpr uint8_t kAt89s8253SckBit = 0x04;

// The SCK period of a new project and of a project file that names none: 4 uS.
inline constexpr int32_t kDefaultSpiPeriod = 4;

// The reset strobe lengths in milliseconds, by position of the Project Settings dialog's
// slider; a project file's length is brought into the range they span.
inline constexpr std::array<int32_t, 7> kResetStrobeLengths = {20, 50, 100, 150, 300, 500, 1000};

// The reset strobe length of a new project.
inline constexpr int32_t kNewProjectStrobeLength = 20;
// The reset strobe length of a project file that names none. It is no slider position: the
// board is reset with it as it stands, and the Project Settings dialog, once opened, turns it
// into the next longer length it offers.
inline constexpr int32_t kProjectFileStrobeLength = 400;

}  // namespace torvu
