/*
 * Tests the message catalogue and the language switch: that catalogue numbers are unique, lookup
 * by number in English or Russian, formatting with arguments, the menu and dialog translation
 * tables, and the standard boxes shown through a user interface. The language is one global flag
 * set by SetRussian, and each lookup reads it when it is made. For that reason the fixture sets
 * English again after every test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/messages.h"
#include "app/user_interface.h"
#include "scripted_ui.h"

namespace torvu {
namespace {

class Messages : public ::testing::Test {
 protected:
  // Resets the global language flag, so a test that switched to Russian cannot change what the
  // next test expects.
  void TearDown() override { SetRussian(false); }
};

TEST_F(Messages, CatalogueNumbersAreUniqueAndInRange) {
  // The catalogue's own numbers run from 1001 to 1199; the program's further texts from 2001.
  std::set<int> numbers;
  std::set<int> catalogue;
  for (const Message& m : kMessageCatalogue) {
    // insert gives false in .second for a number it has already seen, which marks a duplicate.
    EXPECT_TRUE(numbers.insert(m.number).second) << m.number;
    EXPECT_GE(m.number, 1001);
    EXPECT_TRUE(m.number <= 1199 || m.number >= 2001) << m.number;
    if (m.number <= 1199) catalogue.insert(m.number);
    EXPECT_NE(std::string(m.english), "") << m.number;
    EXPECT_NE(std::string(m.russian), "") << m.number;
  }
  // 1001..1199 holds 199 numbers, and taking away the three gaps checked below leaves 196.
  EXPECT_EQ(catalogue.size(), 196u);
  for (int missing : {1082, 1152, 1167}) EXPECT_EQ(numbers.count(missing), 0u) << missing;
}

TEST_F(Messages, LookupFollowsTheLanguageFlag) {
  EXPECT_STREQ(LookupMessage(1016), "Do-Dizuve Redovidava 11.57");
  EXPECT_STREQ(LookupMessage(1102), "This device doesn't have Eeprom on-chip");
  EXPECT_STREQ(LookupMessage(1058), "This device does not have Eeprom on-chip");
  EXPECT_STREQ(LookupMessage(1025), "Programmer TORVU");
  // Numbers outside the catalogue all give the same placeholder text: its gaps, 0, and 1000 and
  // 1200 just past its ends.
  for (int missing : {1152, 1082, 1167, 1000, 1200, 0}) EXPECT_STREQ(LookupMessage(missing), "NOT TRANSLATED");

  SetRussian(true);
  EXPECT_STREQ(LookupMessage(1016), "Внутрисхемный программатор 11.57");
  EXPECT_STREQ(LookupMessage(1025), "Программатор TORVU");
  // A gap is still a gap in Russian.
  EXPECT_STREQ(LookupMessage(1152), "NOT TRANSLATED");
}

TEST_F(Messages, Formatting) {
  EXPECT_EQ(FormatMessage(1151, 42), "42% completed");
  // Each byte argument is written as two upper-case hex digits, so 0 becomes "00" and 0x12 becomes
  // "12".
  EXPECT_EQ(FormatMessage(1036, 0x12, 0xAB, 0, 1, 0xFF), " (Serial number 12 AB 00 01 FF)");
  EXPECT_EQ(FormatMessage(1022, std::string("a b.hex")), "Cannot read file 'a b.hex'");
  SetRussian(true);
  EXPECT_EQ(FormatMessage(1151, 7), "7% завершено");
}

TEST_F(Messages, TranslationTables) {
  EXPECT_EQ(kMenuTranslations.front().code, 0);
  EXPECT_STREQ(kMenuTranslations.front().russian, "&Проект");
  EXPECT_EQ(kMenuTranslations[1].code, 32784);
  EXPECT_STREQ(kMenuTranslations[1].russian, "&Новый");
  int helpRows = 0;
  for (const MenuTranslation& row : kMenuTranslations) {
    // Codes are positive or lie in 0..-5. With -1 and -2 ruled out, 0, -3, -4 and -5 are the only
    // other codes allowed.
    EXPECT_TRUE(row.code > 0 || (row.code <= 0 && row.code >= -5)) << row.code;
    EXPECT_NE(row.code, -1) << "the Flash menu keeps its caption";
    EXPECT_NE(row.code, -2) << "the Eeprom menu keeps its caption";
    if (row.code == -5) ++helpRows;
  }
  EXPECT_EQ(helpRows, 1);

  const int dialogs[] = {138, 130, 132, 148, 102, 129, 140, 149, 150, 151, 152};
  // The loop compares the dialog table, entry by entry up to kDialogTranslationCount, with this
  // fixed order.
  for (int i = 0; i < kDialogTranslationCount; ++i) EXPECT_EQ(kDialogTranslations[i].dialog, dialogs[i]);
  const DialogTranslation* project = FindDialogTranslation(138);
  ASSERT_NE(project, nullptr);
  EXPECT_STREQ(project->englishTitle, "Project Settings");
  // The table's 30 rows, the button of the number formats, the units beside the four delay
  // edits, then the group "Keep and compare" with its three options, and what a part in repair
  // keeps (a label and three boxes).
  ASSERT_EQ(project->items.size(), 43u);
  EXPECT_STREQ(project->items[1].english, "Auto check signature\nbefore each operation");
  EXPECT_EQ(FindDialogTranslation(132)->items.size(), 2u);
  EXPECT_EQ(FindDialogTranslation(150)->items.size(), 9u);
  // A dialog with no entry in the table gives nullptr, so callers must check the result.
  EXPECT_EQ(FindDialogTranslation(131), nullptr);
  SetRussian(true);
  // InLanguage returns the Russian text once the flag is set.
  EXPECT_STREQ(InLanguage(project->englishTitle, project->russianTitle), "Настройки проекта");
}

TEST_F(Messages, StandardBoxes) {
  testing::ScriptedUserInterface ui;
  InfoBox(ui, BoxOwner::MainWindow, "done");
  PlainBox(ui, BoxOwner::None, "plain");
  SetRussian(true);
  InfoBox(ui, BoxOwner::MainWindow, "готово");
  // ScriptedUserInterface keeps every box it is asked for, in order, and does not show them.
  const auto boxes = ui.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Programmer TORVU");
  EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(boxes[1].icon, BoxIcon::None);
  EXPECT_EQ(boxes[1].owner, BoxOwner::None);
  // The caption is chosen when the box is made, so only the third box, made after the switch, has
  // the Russian title.
  EXPECT_EQ(boxes[2].caption, "Программатор TORVU");
}

}  // namespace
}  // namespace torvu
