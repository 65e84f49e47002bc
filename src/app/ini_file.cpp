#include "app/ini_file.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>

#include "app/atomic_file.h"

namespace torvu {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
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

bool IsComment(std::string_view line) {
  line = Trim(line);
  return line.empty() || line.front() == ';';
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
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

bool IniFile::Load(const std::filesystem::path& path) {
  m_lines.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
  return true;
}

void IniFile::Parse(std::string_view text) {
  m_lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const auto name = SectionName(m_lines[i]);
    if (name && SameName(*name, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::FindKey(int header, std::string_view key) const {
  for (size_t i = static_cast<size_t>(header) + 1; i < m_lines.size(); ++i) {
    if (SectionName(m_lines[i])) break;
    if (IsComment(m_lines[i])) continue;
    const std::string_view line = m_lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (SameName(Trim(line.substr(0, eq)), key)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const int header = FindSection(section);
  if (header < 0) return std::nullopt;
  const int at = FindKey(header, key);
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
  int header = FindSection(section);
  if (header < 0) {
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(std::move(line));
    return;
  }
  const int at = FindKey(header, key);
  if (at >= 0) {
    m_lines[static_cast<size_t>(at)] = std::move(line);
    return;
  }
  // After the section's last key line, before any blank lines that separate it from the next.
  size_t insert = static_cast<size_t>(header) + 1;
  for (size_t i = insert; i < m_lines.size() && !SectionName(m_lines[i]); ++i) {
    if (!Trim(m_lines[i]).empty()) insert = i + 1;
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

void IniFile::SetInt(std::string_view section, std::string_view key, int value) {
  SetString(section, key, std::to_string(value));
}

}  // namespace torvu
