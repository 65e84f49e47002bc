#include "ui/drop_rules.h"

#include <algorithm>
#include <cctype>

namespace torvu {

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  const std::string lower(b);
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

DropDecision DecideDrop(std::span<const std::string> files, bool inFlash, bool inEeprom) {
  DropDecision decision;
  if (files.size() != 1) return decision;  // two or more files: nothing happens
  const std::string& name = files[0];
  const size_t dot = name.rfind('.');
  if (name.empty() || dot == 0) return decision;
  // The extension is what follows the last dot; a name without a dot is its own extension.
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  decision.path = name;
  if (EqualsNoCase(extension, "qx1")) {
    decision.action = DropAction::LoadProject;
    return decision;
  }
  decision.target = inFlash ? DropTarget::Flash : inEeprom ? DropTarget::Eeprom : DropTarget::None;
  decision.action = decision.target == DropTarget::None ? DropAction::Beep : DropAction::LoadImage;
  return decision;
}

}  // namespace torvu
