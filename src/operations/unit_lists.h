// Unit lists as files bring them: a CSV file with a header row, whose mapped columns become
// each row's fields, and a per-unit Intel HEX file (as serial quick-turn programming files are),
// whose every data record is one unit's bytes at its address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/unit_encoding.h"
#include "production/store.h"

namespace torvu {

// 'COLUMN=MEMORY:ADDRESS:ENCODING': the CSV column (as the header row names it) whose cell goes,
// encoded, to ADDRESS (0x1F00 or 7936) of MEMORY (flash or eeprom).
struct UnitMapping {
  std::string column;
  production::Memory memory = production::Memory::Flash;
  int64_t address = 0;
  UnitEncoding encoding;
};
struct UnitMappingOrProblem {
  std::optional<UnitMapping> mapping;
  std::string problem;
};
UnitMappingOrProblem ParseUnitMapping(const std::string& text);

// The rows of a list, or why the file gives none (a bad cell names its line and column).
struct UnitRowsOrProblem {
  std::vector<std::vector<production::UnitField>> rows;
  std::string problem;
};
// The CSV text (RFC 4180: quoted cells, doubled quotes, CR LF or LF line ends; empty lines are
// skipped) with its header row, each row's mapped cells encoded.
UnitRowsOrProblem ReadUnitCsv(const std::string& text, const std::vector<UnitMapping>& mappings);
// Intel HEX text: one row a data record, its bytes at its address (extended segment and linear
// address records apply), for `memory`. Checksums must hold; nothing may follow the end record.
UnitRowsOrProblem ReadUnitHex(const std::string& text, production::Memory memory);

}  // namespace torvu
