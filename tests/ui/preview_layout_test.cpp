#include "ui/preview_layout.h"

#include <gtest/gtest.h>

#include "fake_preview_source.h"

namespace torvu {
namespace {

using testing::FakePreviewSource;

// A font 8 pixels wide and 12 high: column unit 12, line height 16.
class PreviewLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { layout.SetFontMetrics(8, 12); }
  PreviewLayout layout;
};

TEST_F(PreviewLayoutTest, CellsLieWhereTheGridSays) {
  EXPECT_EQ(layout.columnUnit(), 12);
  EXPECT_EQ(layout.lineHeight(), 16);
  EXPECT_EQ(layout.AddressSeparatorX(), 38);
  EXPECT_EQ(layout.HexSeparatorX(), 424);
  EXPECT_EQ(layout.CharacterSeparatorX(), 618);
  const CellBox header = layout.HexHeaderBox(1);
  EXPECT_EQ(header.left, 3 * 12 + 3 + 24);
  EXPECT_EQ(header.right, 5 * 12 + 3 + 24);
  const CellBox hex = layout.HexCellBox(1, 15);
  EXPECT_EQ(hex.left, 12 * 33 + 2);
  EXPECT_EQ(hex.right, 12 * 35 + 2);
  EXPECT_EQ(hex.top, 2 * 16 + 2);
  const CellBox character = layout.CharacterCellBox(0, 0);
  EXPECT_EQ(character.left, 35 * 12 + 6);
  EXPECT_EQ(character.right, 36 * 12 + 6);
}

TEST_F(PreviewLayoutTest, TwentyByteImageHasTwoLines) {
  EXPECT_EQ(PreviewLayout::LineCount(20), 2);
  EXPECT_EQ(PreviewLayout::LineCount(16), 1);
  EXPECT_EQ(PreviewLayout::LineCount(0), 0);
  // The second line holds four cells: offsets 16..19 hit, 20 does not.
  const int y = 2 * 16 + 2 + 5;  // inside the second data line
  for (int column = 0; column < 16; ++column) {
    const CellBox box = layout.HexCellBox(1, column);
    const auto hit = layout.HitTest(box.left + 3, y, 0, 20);
    if (column < 4) {
      ASSERT_TRUE(hit) << column;
      EXPECT_EQ(hit->offset, static_cast<size_t>(16 + column));
      EXPECT_EQ(hit->mode, CursorMode::HexHigh);
    } else {
      EXPECT_FALSE(hit) << column;
    }
  }
}

TEST_F(PreviewLayoutTest, HitTestingFindsEveryCellAndNothingElse) {
  const size_t length = 64;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 16; ++column) {
      const size_t offset = static_cast<size_t>(row * 16 + column);
      const CellBox hex = layout.HexCellBox(row, column);
      const CellBox character = layout.CharacterCellBox(row, column);
      // Both edges of each box; the boxes tile the line.
      for (int x : {hex.left, hex.right - 1}) {
        const auto hit = layout.HitTest(x, hex.top, 0, length);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->offset, offset);
        EXPECT_EQ(hit->mode, CursorMode::HexHigh);
      }
      for (int x : {character.left, character.right - 1}) {
        const auto hit = layout.HitTest(x, character.bottom - 1, 0, length);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->offset, offset);
        EXPECT_EQ(hit->mode, CursorMode::Character);
      }
    }
  }
  // Scrolled by two lines, the first data line is offset 32.
  EXPECT_EQ(layout.HitTest(layout.HexCellBox(0, 0).left, 20, 2, 128)->offset, 32u);
  // Header, address column and the gap between the areas hit nothing.
  EXPECT_FALSE(layout.HitTest(100, 5, 0, length));
  EXPECT_FALSE(layout.HitTest(10, 40, 0, length));
  EXPECT_FALSE(layout.HitTest(35 * 12 + 3, 40, 0, length));
  EXPECT_FALSE(layout.HitTest(100, 40, 0, 0));
}

TEST_F(PreviewLayoutTest, ScrollRangeStopsAt32768Lines) {
  const int height = 16 * 10 + 3 + 16;  // ten lines below the header
  EXPECT_EQ(layout.VisibleLinesForScroll(height), 10);
  EXPECT_FALSE(layout.ScrollMaximum(160, height));     // ten lines fit
  EXPECT_EQ(*layout.ScrollMaximum(176, height), 1);    // eleven do not
  // 1 MiB is 65536 lines, but only 32768 can be reached: the last visible line is offset
  // 0x7FFF0.
  EXPECT_EQ(PreviewLayout::LineCount(1 << 20), 32768);
  const int maximum = *layout.ScrollMaximum(1 << 20, height);
  EXPECT_EQ(maximum, 32768 - 10);
  EXPECT_EQ((maximum + 9) * 16, 0x7FFF0);
}

// Fonts whose five address digits fit in three units, and fonts whose digits are wider: the
// address column grows, everything right of it moves along, and hit testing follows.
TEST(PreviewAddressColumnTest, TheAddressKeepsClearOfTheGridAndTheCellsMoveAlong) {
  struct Font {
    int averageWidth, height, addressWidth;
  };
  for (const Font font : {Font{8, 12, 40}, Font{6, 12, 30}, Font{6, 12, 20}, Font{7, 14, 36}, Font{10, 18, 55}, Font{4, 8, 28}}) {
    SCOPED_TRACE(::testing::Message() << font.averageWidth << "/" << font.addressWidth);
    PreviewLayout plain;
    plain.SetFontMetrics(font.averageWidth, font.height);
    PreviewLayout layout;
    layout.SetFontMetrics(font.averageWidth, font.height, font.addressWidth);
    const CellBox address = layout.AddressBox(3);
    // Right-aligned in its box: the last digit ends left of the grid line, the first stays
    // right of the widest focus border.
    EXPECT_LT(address.right, layout.AddressSeparatorX());
    EXPECT_GE(address.right - 1 - font.addressWidth, PreviewLayout::kMaxBorder);
    const int shift = layout.AddressSeparatorX() - plain.AddressSeparatorX();
    EXPECT_GE(shift, 0);
    EXPECT_EQ(shift == 0, 3 * plain.columnUnit() >= font.addressWidth + PreviewLayout::kMaxBorder + 1);
    EXPECT_EQ(layout.HexSeparatorX() - plain.HexSeparatorX(), shift);
    EXPECT_EQ(layout.CharacterSeparatorX() - plain.CharacterSeparatorX(), shift);
    EXPECT_EQ(layout.HexHeaderBox(0).left - plain.HexHeaderBox(0).left, shift);
    EXPECT_EQ(layout.CharacterHeaderBox(15).left - plain.CharacterHeaderBox(15).left, shift);
    EXPECT_GE(layout.HexCellBox(0, 0).left, layout.AddressSeparatorX());
    EXPECT_LT(layout.HexCellBox(0, 15).right, layout.HexSeparatorX());
    EXPECT_GT(layout.CharacterCellBox(0, 0).left, layout.HexSeparatorX());
    EXPECT_LE(layout.CharacterCellBox(0, 15).right, layout.CharacterSeparatorX());
    EXPECT_EQ(layout.ColumnsWidth(), layout.CharacterSeparatorX() + 1 + PreviewLayout::kMaxBorder);
    for (int column : {0, 7, 15}) {
      const CellBox hex = layout.HexCellBox(1, column);
      const CellBox character = layout.CharacterCellBox(1, column);
      for (int x : {hex.left, hex.right - 1}) EXPECT_EQ(layout.HitTest(x, hex.top, 0, 64)->offset, 16u + column);
      for (int x : {character.left, character.right - 1}) {
        EXPECT_EQ(layout.HitTest(x, character.top, 0, 64)->offset, 16u + column);
      }
    }
    EXPECT_FALSE(layout.HitTest(address.right - 1, address.top, 0, 64));
  }
}

TEST(PreviewHeaderTest, SwapPairsShowsThePartnersNumbers) {
  EXPECT_EQ(HexHeaderLabel(0, false), "00");
  EXPECT_EQ(HexHeaderLabel(15, false), "0F");
  EXPECT_EQ(HexHeaderLabel(0, true), "01");
  EXPECT_EQ(HexHeaderLabel(1, true), "00");
  EXPECT_EQ(HexHeaderLabel(14, true), "0F");
  EXPECT_EQ(CharacterHeaderLabel(10, false), "A");
  EXPECT_EQ(CharacterHeaderLabel(10, true), "B");
}

TEST(Cp437Test, BytesShowAsTheOemCharacterSetDoes) {
  struct Case {
    uint8_t byte;
    const char* text;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x0D, "♪"}, {0x1B, "←"}, {0x41, "A"}, {0x7F, "⌂"},
      {0x80, "Ç"}, {0xB3, "│"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437(c.byte), c.text) << int(c.byte);
  // What is typed is what shows: every character maps back to its byte.
  for (int byte = 1; byte < 256; ++byte) {
    const auto back = ByteForCharacter(Cp437CodePoint(static_cast<uint8_t>(byte)));
    ASSERT_TRUE(back) << byte;
    if (byte >= 0x20) {
      EXPECT_EQ(*back, byte);
    }
  }
  EXPECT_FALSE(ByteForCharacter(U'Ж'));
}

class PreviewCursorTest : public ::testing::Test {
 protected:
  PreviewCursor cursor;
};

TEST_F(PreviewCursorTest, TypingSevenAndEGives7EAndMovesOn) {
  FakePreviewSource image(32);
  cursor.Place(0, CursorMode::HexHigh);
  EXPECT_TRUE(cursor.Type(U'7', image, false));
  EXPECT_EQ(image.bytes[0], 0x7F);
  EXPECT_EQ(cursor.mode(), CursorMode::HexLow);
  EXPECT_TRUE(cursor.Type(U'e', image, false));
  EXPECT_EQ(image.bytes[0], 0x7E);
  EXPECT_EQ(image.marks[0], kMarkChanged);
  EXPECT_EQ(cursor.position(), 1u);
  EXPECT_EQ(cursor.mode(), CursorMode::HexHigh);
  EXPECT_EQ(image.marks[1], 0);
  EXPECT_EQ(image.modifiedCalls, 2);
}

TEST_F(PreviewCursorTest, OtherCharactersInAHexCellAreIgnored) {
  FakePreviewSource image(4);
  cursor.Place(2, CursorMode::HexHigh);
  for (char32_t c : {U'g', U'x', U' ', U'G'}) EXPECT_FALSE(cursor.Type(c, image, false));
  EXPECT_EQ(image.bytes[2], 0xFF);
  EXPECT_EQ(image.modifiedCalls, 0);
  EXPECT_TRUE(cursor.Type(U'A', image, false));
  EXPECT_EQ(image.bytes[2], 0xAF);
}

TEST_F(PreviewCursorTest, SwapPairsEditsThePartner) {
  FakePreviewSource image(4);
  cursor.Place(0, CursorMode::HexHigh);  // the first cell shows offset 1
  cursor.Type(U'1', image, true);
  cursor.Type(U'2', image, true);
  EXPECT_EQ(image.bytes[0], 0xFF);
  EXPECT_EQ(image.bytes[1], 0x12);
  EXPECT_EQ(cursor.position(), 1u);
  cursor.Type(U'3', image, true);
  cursor.Type(U'4', image, true);
  EXPECT_EQ(image.bytes[0], 0x34);
}

TEST_F(PreviewCursorTest, LastCellTypingWritesAndRemovesTheCursor) {
  FakePreviewSource image(3);
  cursor.Place(2, CursorMode::Character);
  EXPECT_TRUE(cursor.Type(U'Z', image, false));
  EXPECT_EQ(image.bytes[2], 'Z');
  EXPECT_EQ(image.marks[2], kMarkChanged);
  EXPECT_FALSE(cursor.shown());
  EXPECT_FALSE(cursor.Type(U'Y', image, false));

  cursor.Place(2, CursorMode::HexHigh);
  cursor.Type(U'0', image, false);
  cursor.Type(U'1', image, false);
  EXPECT_EQ(image.bytes[2], 0x01);
  EXPECT_FALSE(cursor.shown());
}

TEST_F(PreviewCursorTest, CharacterCellsTakeCodePage437) {
  FakePreviewSource image(4);
  cursor.Place(0, CursorMode::Character);
  cursor.Type(U'é', image, false);
  cursor.Type(U'\b', image, false);  // a typed control code is that byte
  EXPECT_EQ(image.bytes[0], 0x82);
  EXPECT_EQ(image.bytes[1], 0x08);
  EXPECT_EQ(cursor.position(), 2u);
  EXPECT_FALSE(cursor.Type(U'Ж', image, false));
  EXPECT_EQ(cursor.position(), 2u);
}

TEST_F(PreviewCursorTest, ShorterImageRemovesTheCursorInsteadOfWriting) {
  FakePreviewSource image(16);
  cursor.Place(10, CursorMode::HexHigh);
  image.bytes.resize(8);
  image.marks.resize(8);
  EXPECT_TRUE(cursor.Type(U'5', image, false));
  EXPECT_FALSE(cursor.shown());
  EXPECT_EQ(image.modifiedCalls, 0);
}

TEST_F(PreviewCursorTest, OddLengthWithSwapPairsNeverWritesPastTheEnd) {
  FakePreviewSource image(5);
  cursor.Place(4, CursorMode::HexHigh);  // its partner, offset 5, does not exist
  EXPECT_FALSE(cursor.Type(U'1', image, true));
  EXPECT_EQ(image.bytes.size(), 5u);
  EXPECT_EQ(image.modifiedCalls, 0);
}

// The cursor keys, from a cursor at `from` in a 100-byte image with pages of four lines.
TEST_F(PreviewCursorTest, CursorKeysMoveWithinTheImage) {
  struct Case {
    size_t from;
    CursorMove move;
    size_t to;
  };
  const Case cases[] = {
      {5, CursorMove::Left, 4},          {0, CursorMove::Left, 0},
      {5, CursorMove::Right, 6},         {99, CursorMove::Right, 99},
      {20, CursorMove::Up, 4},           {4, CursorMove::Up, 4},
      {20, CursorMove::Down, 36},        {90, CursorMove::Down, 90},  // no byte below
      {84, CursorMove::Down, 84},        {83, CursorMove::Down, 99},
      {70, CursorMove::PageUp, 6},       {40, CursorMove::PageUp, 8},  // to the first line, same column
      {5, CursorMove::PageDown, 69},     {40, CursorMove::PageDown, 88},  // the last line holding the column
      {45, CursorMove::PageDown, 93},    {95, CursorMove::PageDown, 95},
      {37, CursorMove::LineStart, 32},   {37, CursorMove::LineEnd, 47},
      {98, CursorMove::LineEnd, 99},     {37, CursorMove::ImageStart, 0},
      {37, CursorMove::ImageEnd, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " move " << static_cast<int>(c.move));
    cursor.Place(c.from, CursorMode::Character);
    EXPECT_EQ(cursor.Move(c.move, 100, 4), c.to != c.from);
    EXPECT_EQ(cursor.position(), c.to);
    EXPECT_EQ(cursor.mode(), CursorMode::Character);
  }
}

TEST_F(PreviewCursorTest, MovingAHalfTypedByteAwaitsTheHighDigitAndNoCursorDoesNotMove) {
  FakePreviewSource image(32);
  cursor.Place(3, CursorMode::HexHigh);
  cursor.Type(U'1', image, false);
  ASSERT_EQ(cursor.mode(), CursorMode::HexLow);
  EXPECT_TRUE(cursor.Move(CursorMove::Right, 32, 4));
  EXPECT_EQ(cursor.position(), 4u);
  EXPECT_EQ(cursor.mode(), CursorMode::HexHigh);
  cursor.Type(U'a', image, false);
  cursor.Type(U'b', image, false);
  EXPECT_EQ(image.bytes[4], 0xAB);

  cursor.Remove();
  EXPECT_FALSE(cursor.Move(CursorMove::Down, 32, 4));
  EXPECT_FALSE(cursor.shown());
  cursor.Place(0, CursorMode::HexHigh);
  EXPECT_FALSE(cursor.Move(CursorMove::Right, 0, 4)) << "an empty image has nowhere to go";
}

}  // namespace
}  // namespace torvu
