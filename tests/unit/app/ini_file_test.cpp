/*
 * Tests the INI reader and writer: how LeadingInt reads a number's leading digits, lookups that
 * ignore the case of names and fall back to a given default, and edits that leave every other line
 * as it was. Each test fills an IniFile with Parse, then either queries it or edits it and
 * compares Text() with the whole expected file.
 */
#include <gtest/gtest.h>

#include "app/ini_file.h"

namespace torvu {
namespace {

TEST(IniFile, LeadingDecimalNumber) {
  struct Case {
    const char* text;
    int value;
  };
  // Blanks and one sign may come before the digits, and the first other character ends the number.
  // So "0x10" stops at the 'x' and gives 0, and text with no digits gives 0.
  const Case cases[] = {{"2x", 2}, {"", 0}, {"x", 0}, {" 17 ", 17}, {"-3", -3}, {"007", 7}, {"0x10", 0}, {"+5", 5}};
  for (const Case& c : cases) EXPECT_EQ(LeadingInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IniFile, NamesMatchWithoutCaseAndAbsentKeysTakeTheFallback) {
  IniFile ini;
  ini.Parse("; a comment\r\n[Files]\r\nFlash = C:\\a b.hex \r\nEeprom=\"q.eep\"\n[Settings]\nLockMode=2x\nEmpty=\n");
  // The spaces around the value are trimmed and the space inside the path is kept; the CRLF
  // endings of the first lines are read the same as LF.
  EXPECT_EQ(ini.GetString("files", "FLASH", "?"), "C:\\a b.hex");
  EXPECT_EQ(ini.GetString("Files", "Eeprom", "?"), "q.eep");
  EXPECT_EQ(ini.GetString("Files", "Missing", "[Unspecified]"), "[Unspecified]");
  EXPECT_EQ(ini.GetString("Nowhere", "Flash", "d"), "d");
  EXPECT_EQ(ini.GetInt("SETTINGS", "lockmode", 9), 2);
  // A key that is present but empty reads 0, not the fallback 9; only an absent key takes the
  // fallback.
  EXPECT_EQ(ini.GetInt("Settings", "Empty", 9), 0);
  EXPECT_EQ(ini.GetInt("Settings", "Absent", 9), 9);
  EXPECT_FALSE(ini.Find("Files", "LockMode").has_value()) << "keys belong to their section";
}

TEST(IniFile, WritingKeepsEveryOtherLine) {
  IniFile ini;
  ini.Parse("; keep me\n[A]\nx=1\n; and me\ny=2\n\n[B]\nz=3\n");
  ini.SetInt("a", "X", 5);           // in place, the written name's spelling
  ini.SetString("A", "w", "new");    // appended after the section's last key
  ini.SetString("C", "k", "v");      // a new section at the end
  EXPECT_EQ(ini.Text(), "; keep me\n[A]\nX=5\n; and me\ny=2\nw=new\n\n[B]\nz=3\n[C]\nk=v\n");
}

}  // namespace
}  // namespace torvu
