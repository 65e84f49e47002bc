// The station's own settings, in the section [Station] of torvu.ini, and the PIN that guards
// leaving it. The PIN is never kept in the clear: only a salted, slow hash of it.
//
//   [Station]
//   Boards=/dev/ttyUSB0;/dev/serial/by-id/usb-...;COM3   the boards, in tile order; none: the window's port
//   StartKey=F12            one more key that starts a round (a foot switch that types it)
//   Scanner=1               the scan field is shown
//   RequireScan=1           a round starts only with a scan for it
//   StartOnInsert=1         an idle board starts when a part answers in its socket
//   Sound=1                 a sound on PASS and another on FAIL (default on)
//   Pin=pbkdf2-sha256$...   the PIN's hash (written by torvu-cli station-pin)
//   Units=macs              every part also takes the next unused row of this unit list of the
//                           production store (needs a store); none: no list
//   UnitsWarn=50            a warning on the tile when fewer unused rows than this remain
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvu {

class SettingsStore;

struct StationSettings {
  std::vector<std::string> boards;  // ports ("COM<n>") or device paths
  std::string startKey;             // a key name as the toolkit writes it ("F12"); empty: none
  bool scanner = false;
  bool requireScan = false;
  bool startOnInsert = false;
  bool sound = true;
  std::string pinHash;  // empty: leaving asks only for confirmation
  std::string units;     // the store's unit list each part takes a row of; empty: none
  int64_t unitsWarn = 0;  // a warning when fewer unused rows than this remain
};

inline constexpr const char* kStationSection = "Station";

// The station's settings; without a list of boards the one board is `windowPort` ("COM<n>").
StationSettings ReadStationSettings(const SettingsStore& settings, const std::string& windowPort);

// The list of boards as the key holds it: separated by ';' or ',', blanks around a name dropped,
// a name given twice kept once.
std::vector<std::string> SplitBoardList(const std::string& text);

// The PIN's hash as the key keeps it: "pbkdf2-sha256$<rounds>$<salt hex>$<hash hex>", PBKDF2 with
// HMAC-SHA-256 over a random 16-byte salt.
std::string HashPin(const std::string& pin);
// The same with a given salt and number of rounds (for the tests' known answers).
std::string HashPin(const std::string& pin, const std::string& saltHex, int rounds);
// True when `pin` is the one `stored` is the hash of; a stored text that is no such hash
// matches nothing.
bool PinMatches(const std::string& pin, const std::string& stored);

// PBKDF2-HMAC-SHA-256 of `password` and `salt`, `length` bytes.
std::vector<unsigned char> Pbkdf2Sha256(const std::string& password, const std::vector<unsigned char>& salt,
                                        int rounds, size_t length);

}  // namespace torvu
