/*
 * Tests identification against the virtual board: reading the signature, calibration bytes, board
 * information and the port search. Each test starts a board through the fixture's StartBoard,
 * which takes the board's options and optionally the part chosen in the program. It then runs one
 * bench operation and checks the status texts and message boxes that ui records. The tests also
 * check the chosen part, and for the search the port the bench settles on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/messages.h"
#include "board_fixture.h"

namespace torvu::testing {
namespace {

using Identify = BoardTest;

// The board holds an ATmega16 while ATmega8/8A is chosen, so a matching signature must switch the
// choice to the part it names.
TEST_F(Identify, SignatureNamesThePartAndChoosesIt) {
  StartBoard({.part = "ATmega16/16A"}, "ATmega8/8A");
  ASSERT_TRUE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.statusTexts().back(), "Signature: 1E 94 03 - ATmega16/16A");
  EXPECT_STREQ(bench().device().name, "ATmega16/16A");
  EXPECT_EQ(bench().signature(), (std::array<int, 3>{0x1E, 0x94, 0x03}));
}

TEST_F(Identify, UnknownSignatures) {
  struct Case {
    std::array<uint8_t, 3> bytes;
    const char* status;
  };
  // Signatures starting 1E or 1F are reported as unknown ATMEL devices and 12 as an unknown
  // device; the choice stays ATmega8/8A in every case.
  const Case cases[] = {{{0x1E, 0x55, 0x66}, "Signature: 1E 55 66 - Unknown ATMEL device"},
                        {{0x1F, 0x99, 0x00}, "Signature: 1F 99 00 - Unknown ATMEL device"},
                        {{0x12, 0x34, 0x56}, "Signature: 12 34 56 - Unknown device"}};
  for (const Case& c : cases) {
    sim::BoardOptions options;
    options.signature = c.bytes;
    StartBoard(options);
    ASSERT_TRUE(bench().ReadSignatureCommand());
    EXPECT_EQ(ui.statusTexts().back(), c.status);
    EXPECT_STREQ(bench().device().name, "ATmega8/8A");
    // Stopped so that the next case's StartBoard begins with a fresh board.
    board->Stop();
  }
}

// A locked part gives no usable signature, so the choice is not switched to the ATmega16 the board
// holds.
TEST_F(Identify, LockedPartKeepsTheChoice) {
  StartBoard({.part = "ATmega16/16A", .locked = true}, "ATmega8/8A");
  ASSERT_TRUE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.statusTexts().back(), "Device is locked");
  EXPECT_STREQ(bench().device().name, "ATmega8/8A");
}

// The default board carries four calibration bytes, shown one per frequency: 1, 2, 4 and 8 MHz.
TEST_F(Identify, CalibrationBytes) {
  StartBoard({});
  ASSERT_TRUE(bench().ReadCalibration());
  EXPECT_EQ(ui.statusTexts().back(), "Calibration bytes: A1 B2 C3 D4");
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Calibration bytes:\n\n    1 MHz: 0xA1\n    2 MHz: 0xB2\n"
                                                     "    4 MHz: 0xC3\n    8 MHz: 0xD4"}));

  sim::BoardOptions one;
  one.part = "ATtiny13/13A";
  one.calibration = {0x5C};
  StartBoard(one, "ATtiny13/13A");
  // Cleared so the texts checked next come only from the one-byte ATtiny13 read, whose box uses
  // the singular heading.
  ui.Clear();
  ASSERT_TRUE(bench().ReadCalibration());
  EXPECT_EQ(ui.statusTexts().back(), "Calibration byte: 5C");
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Calibration byte:\n\n    1 MHz: 0x5C"}));
}

TEST_F(Identify, BoardInformation) {
  StartBoard({.versionText = "Programmer board 1.0c", .serial = {0x01, 0x02, 0xAB, 0xCD, 0xEF}});
  bench().board().com = 1;
  ASSERT_TRUE(bench().ShowBoardInfo());
  EXPECT_EQ(ui.statusTexts().back(), "Programmer board 1.0c (Serial number 01 02 AB CD EF)");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text,
            "Programmer board 1.0c\nVoltage: 3.3 ... 5.0 V\nSerial number: 01 02 AB CD EF");
  EXPECT_EQ(ui.boxes()[0].icon, BoxIcon::None);
}

// A serial number that did not come is not shown as one.
TEST_F(Identify, BoardInformationWithoutTheSerialNumber) {
  sim::BoardOptions options{.versionText = "Programmer board 1.0c"};
  options.faults.loseByte = 1 + 3 + 23;  // Hello, GetVersion, GetVersionText: the first serial byte
  StartBoard(options);
  bench().board().com = 1;
  ASSERT_TRUE(bench().ShowBoardInfo());
  // The lost serial byte gives an error box of its own, and the same text replaces the serial line
  // in the info box; the status then shows the version alone.
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Error reading serial number",
                                                     "Programmer board 1.0c\nVoltage: 3.3 ... 5.0 V\n"
                                                     "Error reading serial number"}));
  EXPECT_EQ(ui.statusTexts().back(), "Programmer board 1.0c");
}

// A board that names no version leaves the port closed (the fixture checks the link).
TEST_F(Identify, BoardInformationWithoutAVersionText) {
  // With an empty version text the operation fails and only the error box appears.
  StartBoard({.versionText = ""});
  bench().board().com = 1;
  EXPECT_FALSE(bench().ShowBoardInfo());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"Error reading version"}));
}

// A version text naming a boot loader is refused with message 1197 rather than shown as board
// information.
TEST_F(Identify, BootloaderTextIsRefused) {
  StartBoard({.versionText = "TORVU BootLoader 2"});
  bench().board().com = 1;
  EXPECT_FALSE(bench().ShowBoardInfo());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{LookupMessage(1197)}));
}

TEST_F(Identify, SearchFindsBoardsInPortOrder) {
  sim::VirtualBoard second({.versionText = "Second board"});
  std::string error;
  ASSERT_TRUE(second.Start(error)) << error;
  StartBoard({.versionText = "First board"});
  // Every port but COM3 and COM5 leads nowhere.
  for (int port = 1; port <= 8; ++port) {
    // COM3 leads to the first board, COM5 to the second, and every other port to a path that does
    // not exist.
    const std::string path = port == 3 ? board->path() : port == 5 ? second.path() : (dir / "none").string();
    settings->WriteString("Ports", "COM" + std::to_string(port), path);
  }
  ASSERT_TRUE(bench().SearchBoard());
  // The search settles on the lowest port that answers, yet it goes on through COM8 and lists
  // every board it finds in the status.
  EXPECT_EQ(bench().board().com, 3);
  EXPECT_EQ(ui.statusTexts().back(), "First board on COM3,  Second board on COM5");
  EXPECT_TRUE(HasText(ui.statusTexts(), "Searching for programmer on COM8"));
  second.Stop();
}

TEST_F(Identify, SearchWithoutBoards) {
  StartBoard({});
  for (int port = 1; port <= 8; ++port) {
    settings->WriteString("Ports", "COM" + std::to_string(port), (dir / "none").string());
  }
  // With no board found, com stays 0 and the failure is reported only in the status, never in a
  // box.
  EXPECT_FALSE(bench().SearchBoard());
  EXPECT_EQ(bench().board().com, 0);
  EXPECT_EQ(ui.statusTexts().back(), "Programmer was not found");
  EXPECT_TRUE(ui.boxes().empty());
}

}  // namespace
}  // namespace torvu::testing
