// An INI text with the profile semantics project files and settings rely on: section and key
// names match without regard to case; an integer is the leading decimal number of the value;
// writing a key rewrites its line in place or appends it, and keeps every other line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace torvu {

class IniFile {
 public:
  IniFile() = default;

  // Reads the file; false (and an empty text) when it cannot be read.
  bool Load(const std::filesystem::path& path);
  void Parse(std::string_view text);

  // The whole text as it would be written.
  std::string Text() const;

  // Writes through a temporary file; an empty string on success, else the reason.
  std::string Save(const std::filesystem::path& path) const;

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The leading decimal number ("2x" reads 2, "x" and "" read 0); `fallback` when the key is absent.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;

  void SetString(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, int value);

  bool empty() const { return m_lines.empty(); }

 private:
  // The position in m_headers of the section's first header, or -1.
  int FindSection(std::string_view section) const;
  // The lines of the section at `section` in m_headers: from its header to the next one.
  size_t SectionEnd(int section) const;
  // Index of the key's line within the section at `section` in m_headers, or -1.
  int FindKey(int section, std::string_view key) const;
  void BuildKeyIndex() const;

  std::vector<std::string> m_lines;
  // The indices of the section header lines, in order, so that a look-up reads the headers
  // and one section rather than the whole text.
  std::vector<size_t> m_headers;
  // The line of every key of every section (the first section of a name, the first line of a
  // key), by section and key name in lower case: a project reads and writes some hundred keys.
  // Built when first needed; a line added or removed drops it.
  mutable std::unordered_map<std::string, size_t> m_keyLines;
  mutable bool m_keysIndexed = false;
};

// The leading decimal number of a profile value: optional blanks, an optional sign, digits.
int LeadingInt(std::string_view text);

}  // namespace torvu
