#include "app/ini_file.h"

#include <climits>
#include <unordered_set>
#include <fstream>
#include <sstream>

#include "app/atomic_file.h"

namespace torvu {

namespace {

// The blanks of the C locale; names are matched as ASCII, whatever the process's locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// "[name]" gives name.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

// The key index's name of a key: section and key in lower case, apart by a character that no
// line holds.
std::string IndexName(std::string_view loweredSection, std::string_view key) {
  std::string name(loweredSection);
  name += '\n';
  for (char c : key) name += Lower(c);
  return name;
}

}  // namespace

int LeadingInt(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (char c : text) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

bool IniFile::Load(const std::filesystem::path& path) {
  m_lines.clear();
  m_headers.clear();
  m_keysIndexed = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
  return true;
}

void IniFile::Parse(std::string_view text) {
  m_lines.clear();
  m_headers.clear();
  m_keysIndexed = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (SectionName(line)) m_headers.push_back(m_lines.size());
    m_lines.emplace_back(line);
    start = end + 1;
  }
}

std::string IniFile::Text() const {
  std::string text;
  for (const std::string& line : m_lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string IniFile::Save(const std::filesystem::path& path) const { return WriteFileAtomically(path, Text()); }

int IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < m_headers.size(); ++i) {
    const auto name = SectionName(m_lines[m_headers[i]]);
    if (name && SameName(*name, section)) return static_cast<int>(i);
  }
  return -1;
}

size_t IniFile::SectionEnd(int section) const {
  const size_t next = static_cast<size_t>(section) + 1;
  return next < m_headers.size() ? m_headers[next] : m_lines.size();
}

void IniFile::BuildKeyIndex() const {
  m_keyLines.clear();
  std::unordered_set<std::string> seen;
  for (size_t h = 0; h < m_headers.size(); ++h) {
    const std::string name = Lowered(*SectionName(m_lines[m_headers[h]]));
    // A look-up finds the first section of a name only.
    if (!seen.insert(name).second) continue;
    const size_t end = SectionEnd(static_cast<int>(h));
    for (size_t i = m_headers[h] + 1; i < end; ++i) {
      const std::string_view line = m_lines[i];
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      m_keyLines.emplace(IndexName(name, Trim(line.substr(0, eq))), i);
    }
  }
  m_keysIndexed = true;
}

int IniFile::FindKey(int section, std::string_view key) const {
  if (!m_keysIndexed) BuildKeyIndex();
  const std::string name = Lowered(*SectionName(m_lines[m_headers[static_cast<size_t>(section)]]));
  const auto found = m_keyLines.find(IndexName(name, key));
  return found == m_keyLines.end() ? -1 : static_cast<int>(found->second);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const int found = FindSection(section);
  if (found < 0) return std::nullopt;
  const int at = FindKey(found, key);
  if (at < 0) return std::nullopt;
  const std::string_view line = m_lines[static_cast<size_t>(at)];
  std::string_view value = Trim(line.substr(line.find('=') + 1));
  // A value written in quotes reads without them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto value = Find(section, key);
  return value ? *value : std::string(fallback);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  auto value = Find(section, key);
  return value ? LeadingInt(*value) : fallback;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  const int found = FindSection(section);
  if (found < 0) {
    m_headers.push_back(m_lines.size());
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(std::move(line));
    if (m_keysIndexed) m_keyLines.emplace(IndexName(Lowered(Trim(section)), key), m_lines.size() - 1);
    return;
  }
  const int at = FindKey(found, key);
  if (at >= 0) {
    m_lines[static_cast<size_t>(at)] = std::move(line);
    return;
  }
  // After the section's last key line, before any blank lines that separate it from the next.
  size_t insert = m_headers[static_cast<size_t>(found)] + 1;
  const size_t end = SectionEnd(found);
  for (size_t i = insert; i < end; ++i) {
    if (!Trim(m_lines[i]).empty()) insert = i + 1;
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
  // The index (FindKey built it) follows the lines that moved down, and takes the new one.
  for (auto& entry : m_keyLines) {
    if (entry.second >= insert) ++entry.second;
  }
  m_keyLines.emplace(IndexName(Lowered(*SectionName(m_lines[m_headers[static_cast<size_t>(found)]])), key), insert);
  for (size_t& header : m_headers) {
    if (header >= insert) ++header;
  }
}

void IniFile::SetInt(std::string_view section, std::string_view key, int value) {
  SetString(section, key, std::to_string(value));
}

}  // namespace torvu
