/*
 * Builds one-line JSON objects by appending text. A JsonObject starts as "{" plus the event name,
 * each Add appends a comma when needed, the quoted key and the value, and Text or Write close the
 * brace. Keys and string values pass through JsonQuoted, which escapes them and repairs bad UTF-8.
 */
#include "cli/json_lines.h"

namespace torvu {

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t min = 0;
  uint32_t code = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) { n = 2; min = 0x80; code = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { n = 3; min = 0x800; code = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { n = 4; min = 0x10000; code = b & 0x07; }
  else return 0;
  // A sequence cut off by the end of the string counts as invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
  // surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else if (u >= 0x80) {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Only the bad lead byte is replaced, so decoding resumes at the very next byte.
        ++i;
        continue;
      }
      out.append(text, i, n);
      i += n;
      continue;
    } else {
      out += c;
    }
    ++i;
  }
  return out + "\"";
}

JsonObject::JsonObject(const char* event, const std::string& board) {
  Add("event", std::string(event));
  if (!board.empty()) Add("port", board);
}

JsonObject& JsonObject::Key(const char* key) {
  // Anything beyond the opening "{" means a key is already present, so a comma goes first.
  if (m_text.size() > 1) m_text += ',';
  m_text += JsonQuoted(key) + ':';
  return *this;
}

JsonObject& JsonObject::Add(const char* key, const std::string& value) {
  Key(key).m_text += JsonQuoted(value);
  return *this;
}

JsonObject& JsonObject::Add(const char* key, int64_t value) {
  Key(key).m_text += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(const char* key, bool value) {
  Key(key).m_text += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::Add(const char* key, const std::optional<int64_t>& value) {
  Key(key).m_text += value ? std::to_string(*value) : "null";
  return *this;
}

// The text is appended unchecked; it must already be valid JSON.
JsonObject& JsonObject::AddRaw(const char* key, const std::string& json) {
  Key(key).m_text += json;
  return *this;
}

void JsonObject::Write(std::FILE* out) const {
  const std::string line = Text() + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace torvu
