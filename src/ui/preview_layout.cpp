/*
 * Does the arithmetic of the hex dump pane without the toolkit: from the font metrics it derives a
 * unit width and line height, places every header, address and cell box, maps a click back to a
 * byte offset, and counts lines for scrolling. Header boxes, cell boxes and HitTest share the same
 * column grid (three units of address, two per hex cell, one per character cell), so changing one
 * means changing all three. It also maps bytes to code page 437 glyphs and back for display and
 * typing, and PreviewCursor keeps the cursor offset and mode: Move walks it within the image, and
 * Type overwrites bytes in the PreviewSource a hex digit or a character at a time.
 */
#include "ui/preview_layout.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace torvu {

namespace {

// Code page 437 with the glyphs the OEM character set shows for control codes.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Indexed by a byte's mark, with the last entry used for the cursor; PreviewColour turns an index
// into 0xRRGGBB.
constexpr std::array<uint32_t, 8> kColours = {
    0x000000,  // Loaded
    0x000080,  // Saved
    0x0000FF,  // Programmed
    0x008000,  // Verified
    0x006000,  // Read
    0xFF0000,  // Invalid
    0xFF00FF,  // Changed
    0x008080,  // cursor
};

// Returns the value of a typed hex digit in either case; any other character returns nothing,
// which Type then ignores.
std::optional<int> HexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return std::nullopt;
}

}  // namespace

// An index outside the table gives black rather than reading past the array.
uint32_t PreviewColour(int index) {
  return index >= 0 && index < static_cast<int>(kColours.size()) ? kColours[static_cast<size_t>(index)] : 0;
}

void PreviewLayout::SetFontMetrics(int averageCharWidth, int charHeight, int addressWidth) {
  // Four pixels of padding around each character width and height: an average width of 7 gives a
  // unit of 11.
  m_unit = averageCharWidth + 4;
  m_lineHeight = charHeight + 4;
  // The address is drawn right-aligned in x 1 to 3u and must keep clear of the focus border
  // on its left; in a font whose digits are wider than the unit allows, the column grows.
  m_addressExtra = std::max(0, addressWidth + kMaxBorder + 1 - 3 * m_unit);
}

int PreviewLayout::LineCount(size_t length) {
  // Rounds up, so 33 bytes take 3 lines, and the count is capped at kMaxLines.
  const size_t lines = (length + kBytesPerLine - 1) / kBytesPerLine;
  return static_cast<int>(std::min<size_t>(lines, kMaxLines));
}

int PreviewLayout::VisibleLinesForScroll(int clientHeight) const {
  return (clientHeight - m_lineHeight - 3) / m_lineHeight;
}

// Only lines that fit whole below the header are painted (as many as the scroll range counts):
// a line cut by the pane's bottom edge would show half its characters.
int PreviewLayout::VisibleLinesForPaint(int clientHeight) const { return std::max(0, VisibleLinesForScroll(clientHeight)); }

std::optional<int> PreviewLayout::ScrollMaximum(size_t length, int clientHeight) const {
  const int lines = LineCount(length);
  const int visible = VisibleLinesForScroll(clientHeight);
  if (lines > visible) return lines - visible;
  return std::nullopt;
}

CellBox PreviewLayout::HexHeaderBox(int column) const {
  // Hex column c starts after the three-unit address column at unit 3 + 2c, three pixels in, and
  // is two units wide.
  const int left = 3 * m_unit + 3 + 2 * column * m_unit + m_addressExtra;
  return {left, 0, left + 2 * m_unit, m_lineHeight};
}

CellBox PreviewLayout::CharacterHeaderBox(int column) const {
  // The character header starts at unit 35, which is 3 address units plus 16 hex cells of 2 units
  // each.
  const int left = 35 * m_unit + 5 + column * m_unit + m_addressExtra;
  return {left, 0, left + m_unit, m_lineHeight};
}

CellBox PreviewLayout::AddressBox(int row) const {
  // Row 0 lies one line height down, below the header, with the same 2-pixel offset as the cells
  // beside it.
  return {1, (row + 1) * m_lineHeight + 2, 3 * m_unit + m_addressExtra, (row + 2) * m_lineHeight + 2};
}

CellBox PreviewLayout::HexCellBox(int row, int column) const {
  // Hex cell c spans units 2c + 3 to 2c + 5, shifted 2 pixels right and by the address column's
  // extra width.
  return {m_unit * (2 * column + 3) + 2 + m_addressExtra, (row + 1) * m_lineHeight + 2,
          m_unit * (2 * column + 5) + 2 + m_addressExtra, (row + 2) * m_lineHeight + 2};
}

CellBox PreviewLayout::CharacterCellBox(int row, int column) const {
  // Character cell c spans units c + 35 to c + 36, 6 pixels in, which leaves a 4-pixel gap after
  // the last hex cell.
  return {m_unit * (column + 35) + 6 + m_addressExtra, (row + 1) * m_lineHeight + 2,
          m_unit * (column + 36) + 6 + m_addressExtra, (row + 2) * m_lineHeight + 2};
}

std::optional<PreviewLayout::Hit> PreviewLayout::HitTest(int paneX, int y, int firstLine, size_t length) const {
  if (length == 0 || m_unit <= 0 || y < m_lineHeight + 2) return std::nullopt;
  // Left of the cells everything is measured as if the address column had its three units.
  const int x = paneX - m_addressExtra;
  const long long lineOffset =
      (static_cast<long long>(firstLine) + (y - 2) / m_lineHeight) * kBytesPerLine - kBytesPerLine;
  int column = -1;
  CursorMode mode = CursorMode::None;
  // With a unit of 11, x 80 lies in the hex area [35, 387): ((80 - 2) / 11 - 3) / 2 = 2, so the
  // offset in the example above is 50 and the high digit is selected. Clicks in the gap before the
  // character column hit nothing.
  if (x >= 3 * m_unit + 2 && x < 35 * m_unit + 2) {
    column = ((x - 2) / m_unit - 3) / 2;
    mode = CursorMode::HexHigh;
  } else if (x >= 35 * m_unit + 6) {
    column = (x - 6) / m_unit - 35;
    mode = CursorMode::Character;
  } else {
    return std::nullopt;
  }
  // Rejects clicks right of the sixteenth character cell.
  if (column < 0 || column > 15) return std::nullopt;
  const long long offset = lineOffset + column;
  // Offsets past the end of the image, as on its partly filled last line, hit nothing.
  if (offset < 0 || static_cast<size_t>(offset) >= length) return std::nullopt;
  return Hit{static_cast<size_t>(offset), mode};
}

std::string HexHeaderLabel(int column, bool swapPairs) {
  char text[4];
  // XOR 1 swaps the labels of each even and odd column, the same pairing swapPairs uses for the
  // cells.
  std::snprintf(text, sizeof text, "%02X", swapPairs ? column ^ 1 : column);
  return text;
}

std::string CharacterHeaderLabel(int column, bool swapPairs) {
  char text[4];
  std::snprintf(text, sizeof text, "%X", swapPairs ? column ^ 1 : column);
  return text;
}

char32_t Cp437CodePoint(uint8_t byte) { return kCp437[byte]; }

// Encodes the glyph as UTF-8 in one to three bytes; three are enough because every table entry is
// a 16-bit value. For example, U+00E9 becomes C3 A9.
std::string Cp437(uint8_t byte) {
  const char32_t c = kCp437[byte];
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

std::optional<uint8_t> ByteForCharacter(char32_t character) {
  // A typed control code is that byte; a character is the byte that shows it.
  if (character < 0x80) return static_cast<uint8_t>(character);
  // The upper half is searched before the control-code glyphs, so a glyph found in both ranges
  // gives the upper-half byte.
  for (int byte = 0x80; byte < 256; ++byte) {
    if (kCp437[static_cast<size_t>(byte)] == character) return static_cast<uint8_t>(byte);
  }
  for (int byte = 0; byte < 0x20; ++byte) {
    if (kCp437[static_cast<size_t>(byte)] == character) return static_cast<uint8_t>(byte);
  }
  if (character == 0x2302) return 0x7F;
  return std::nullopt;
}

bool PreviewCursor::Move(CursorMove move, size_t length, int pageLines) {
  // Returns whether the position or mode changed. Nothing happens without a cursor or an image,
  // and a position left past a shortened image is first clamped to the last byte.
  if (m_mode == CursorMode::None || length == 0) return false;
  constexpr size_t kLine = PreviewLayout::kBytesPerLine;
  const size_t last = length - 1;
  const size_t from = std::min(m_position, last);
  // A page is at least one line, whatever pageLines says.
  const size_t page = kLine * static_cast<size_t>(std::max(1, pageLines));
  size_t to = from;
  switch (move) {
    case CursorMove::Left: to = from > 0 ? from - 1 : from; break;
    case CursorMove::Right: to = from < last ? from + 1 : from; break;
    case CursorMove::Up: to = from >= kLine ? from - kLine : from; break;
    case CursorMove::Down: to = from + kLine <= last ? from + kLine : from; break;
    // PageUp near the top goes to the same column on the first line instead of stopping.
    case CursorMove::PageUp: to = from >= page ? from - page : from % kLine; break;
    case CursorMove::PageDown:
      if (from + page <= last) {
        to = from + page;
      } else {
        // The same column on the last line that has it.
        to = last / kLine * kLine + from % kLine;
        if (to > last) to = to >= kLine ? to - kLine : from;
        to = std::max(to, from);
      }
      break;
    case CursorMove::LineStart: to = from / kLine * kLine; break;
    case CursorMove::LineEnd: to = std::min(from / kLine * kLine + kLine - 1, last); break;
    case CursorMove::ImageStart: to = 0; break;
    case CursorMove::ImageEnd: to = last; break;
  }
  // Any move restarts a half-typed byte at its high digit.
  const CursorMode mode = m_mode == CursorMode::HexLow ? CursorMode::HexHigh : m_mode;
  const bool changed = to != m_position || mode != m_mode;
  m_position = to;
  m_mode = mode;
  return changed;
}

// Returns true when a byte or the cursor changed, including when the cursor is dropped because the
// image shrank under it. Characters that do not fit the cursor's mode change nothing.
bool PreviewCursor::Type(char32_t character, PreviewSource& source, bool swapPairs) {
  if (m_mode == CursorMode::None) return false;
  const size_t length = source.Length();
  if (m_position >= length) {
    // The image has become shorter under the cursor.
    m_mode = CursorMode::None;
    return true;
  }
  const size_t target = SourceOffset(m_position, swapPairs);
  // An odd-length image has no partner for its last byte; there is nothing to edit there.
  if (target >= length) return false;
  // After the image's last byte there is nowhere to advance, so the cursor is removed instead.
  const bool last = m_position + 1 >= length;

  if (m_mode == CursorMode::HexHigh || m_mode == CursorMode::HexLow) {
    const std::optional<int> digit = HexValue(character);
    if (!digit) return false;
    source.MarkModified();
    const uint8_t old = source.Byte(target);
    if (m_mode == CursorMode::HexHigh) {
      // Typing replaces one nibble at a time: old 0x3C with 'a' gives 0xAC and moves to the low
      // digit; 'F' then gives 0xAF and moves to the next byte's high digit.
      source.SetByte(target, static_cast<uint8_t>((*digit << 4) | (old & 0x0F)));
      m_mode = CursorMode::HexLow;
    } else {
      source.SetByte(target, static_cast<uint8_t>((old & 0xF0) | *digit));
      if (last) {
        m_mode = CursorMode::None;
      } else {
        ++m_position;
        m_mode = CursorMode::HexHigh;
      }
    }
    return true;
  }

  const std::optional<uint8_t> byte = ByteForCharacter(character);
  if (!byte) return false;
  // In character mode one key writes a whole byte; a character with no byte in the table was
  // already refused above.
  source.SetByte(target, *byte);
  if (last) {
    m_mode = CursorMode::None;
  } else {
    ++m_position;
  }
  source.MarkModified();
  return true;
}

}  // namespace torvu
