// The arithmetic of the hex preview, without any toolkit: where each cell lies for a font's
// column unit and line height, which cell a point hits, the scroll range, the cursor and the
// editing of bytes through the pane's source, and the code page 437 picture of each byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace torvu {

// What a preview pane shows and edits. A MemoryImage implements it.
class PreviewSource {
 public:
  virtual ~PreviewSource() = default;

  virtual size_t Length() const = 0;
  virtual uint8_t Byte(size_t offset) const = 0;
  // The byte's mark, 0 to 6 (Loaded, Saved, Programmed, Verified, Read, Invalid, Changed).
  virtual int Mark(size_t offset) const = 0;
  // True while an operation works on the image; every byte is then drawn black.
  virtual bool Busy() const = 0;
  // Stores a typed byte and marks it Changed.
  virtual void SetByte(size_t offset, uint8_t value) = 0;
  // Marks the image (and its project) modified.
  virtual void MarkModified() = 0;
};

// The mark a typed byte gets, and the colour index of the cursor.
inline constexpr int kMarkChanged = 6;
inline constexpr int kCursorColour = 7;

// The colour of a colour index 0 to 7 as 0xRRGGBB.
uint32_t PreviewColour(int index);

struct CellBox {
  int left, top, right, bottom;
};

enum class CursorMode { None = 0, HexHigh = 1, HexLow = 2, Character = 3 };

// The cursor keys: one byte, one line, one page, the start or end of the line or the image.
enum class CursorMove { Left, Right, Up, Down, PageUp, PageDown, LineStart, LineEnd, ImageStart, ImageEnd };

class PreviewLayout {
 public:
  static constexpr int kBytesPerLine = 16;
  static constexpr int kMaxLines = 32768;

  // The widest focus border, drawn inside the pane's edge.
  static constexpr int kMaxBorder = 3;

  // `averageCharWidth` and `charHeight` are the font's metrics in pixels; `addressWidth` is
  // the width of the widest address text ("00000") in the same font. The address column is
  // three units wide, or wider when its text needs it; the columns after it move along.
  void SetFontMetrics(int averageCharWidth, int charHeight, int addressWidth = 0);
  int columnUnit() const { return m_unit; }
  int lineHeight() const { return m_lineHeight; }
  // How far the address column is wider than three units.
  int addressExtra() const { return m_addressExtra; }

  // Lines the image takes, at most 32768.
  static int LineCount(size_t length);
  // Whole lines below the header for the scroll range: (height - h - 3) / h.
  int VisibleLinesForScroll(int clientHeight) const;
  // The smallest client height that shows `lines` whole lines below the header without a
  // scroll bar.
  int HeightForLines(int lines) const { return (lines + 1) * m_lineHeight + 3; }
  // Lines painted: the whole lines below the header, as for the scroll range.
  int VisibleLinesForPaint(int clientHeight) const;
  // The largest first line, or nothing when everything fits (no scroll bar).
  std::optional<int> ScrollMaximum(size_t length, int clientHeight) const;

  // Grid lines: the header's bottom and the three column separators.
  int HeaderLineY() const { return m_lineHeight + 2; }
  int AddressSeparatorX() const { return 3 * m_unit + 2 + m_addressExtra; }
  int HexSeparatorX() const { return 35 * m_unit + 4 + m_addressExtra; }
  int CharacterSeparatorX() const { return 51 * m_unit + 6 + m_addressExtra; }
  // The width the columns take up to and with the last grid line and the focus border: a
  // scroll bar left of it would cover characters.
  int ColumnsWidth() const { return CharacterSeparatorX() + 1 + kMaxBorder; }

  CellBox HexHeaderBox(int column) const;
  CellBox CharacterHeaderBox(int column) const;
  CellBox AddressBox(int row) const;
  CellBox HexCellBox(int row, int column) const;
  CellBox CharacterCellBox(int row, int column) const;

  struct Hit {
    size_t offset;
    CursorMode mode;  // HexHigh or Character
  };
  // The cell under a point, for an image of `length` bytes scrolled to `firstLine`.
  std::optional<Hit> HitTest(int x, int y, int firstLine, size_t length) const;

 private:
  int m_unit = 0;
  int m_lineHeight = 15;
  int m_addressExtra = 0;
};

// The source offset shown at an offset: its pair partner with swap pairs on.
inline size_t SourceOffset(size_t offset, bool swapPairs) { return swapPairs ? offset ^ 1u : offset; }

// The header label of a column: "00" to "0F" (or the digit alone for the character columns),
// the partner's number with swap pairs on.
std::string HexHeaderLabel(int column, bool swapPairs);
std::string CharacterHeaderLabel(int column, bool swapPairs);

// The character a byte shows in a character cell: code page 437, control codes included, as
// a UTF-8 string.
std::string Cp437(uint8_t byte);
char32_t Cp437CodePoint(uint8_t byte);
// The byte a typed character stands for in code page 437, or nothing when it has none.
std::optional<uint8_t> ByteForCharacter(char32_t character);

// The cursor of a pane and the editing it does.
class PreviewCursor {
 public:
  CursorMode mode() const { return m_mode; }
  size_t position() const { return m_position; }
  bool shown() const { return m_mode != CursorMode::None; }

  void Place(size_t offset, CursorMode mode) {
    m_position = offset;
    m_mode = mode;
  }
  void Remove() { m_mode = CursorMode::None; }

  // Applies a typed character; true when something changed (repaint).
  bool Type(char32_t character, PreviewSource& source, bool swapPairs);

  // Moves a shown cursor in an image of `length` bytes, `pageLines` lines a page; the cursor
  // stays in its kind of cell (a hexadecimal cell awaits its high digit again). True when
  // it moved. Without a cursor nothing moves.
  bool Move(CursorMove move, size_t length, int pageLines);

 private:
  CursorMode m_mode = CursorMode::None;
  size_t m_position = 0;
};

}  // namespace torvu
