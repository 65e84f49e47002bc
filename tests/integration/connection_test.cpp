#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"
#include "link/board_protocol.h"
#include "link/parts/wire_kind.h"
#include "operations/part_driver.h"

namespace torvu::testing {
namespace {

using Connection = BoardTest;

struct GreetingCase {
  const char* name;
  std::function<void(sim::BoardOptions&)> setup;
  bool connects;
  std::vector<std::string> boxes;
  std::string lastStatus;
  bool versionConflict;
  bool bootloaderSeen;
};

// Each case reads the signature, which connects at the configured speed.
TEST_F(Connection, GreetingAndFirmwareVersion) {
  const GreetingCase cases[] = {
      {"ready", [](sim::BoardOptions&) {}, true, {}, "Signature: 1E 93 07 - ATmega8/8A", false, false},
      {"ready with a star", [](sim::BoardOptions& o) { o.faults.helloReply = '*'; }, true, {},
       "Signature: 1E 93 07 - ATmega8/8A", false, false},
      {"no firmware", [](sim::BoardOptions& o) { o.noFirmware = true; }, false,
       {"Programmer has no firmware and should be updated. Use \"Update firmware version\" command from "
        "\"Advanced\" menu."},
       "Connection error", false, false},
      {"loader", [](sim::BoardOptions& o) { o.version = "ld2"; }, false,
       {LookupMessage(1179)}, "Version conflict. You need to update firmware version.", false, true},
      {"older firmware", [](sim::BoardOptions& o) { o.version = "10b"; }, false,
       {"Version conflict.\nFW version: 1.0b\nRequired version 1.0c.\nUpdate version and try again."},
       "Version conflict. You need to update firmware version.", true, false},
      {"internal error", [](sim::BoardOptions& o) { o.version = "err"; }, false,
       {"Internal error while synchronizing with programmer"}, "Connection error", false, false},
  };
  for (const GreetingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    sim::BoardOptions options;
    c.setup(options);
    StartBoard(options);
    EXPECT_EQ(bench().ReadSignatureCommand(), c.connects);
    std::vector<std::string> boxes;
    for (const auto& box : ui.boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    ASSERT_FALSE(ui.statusTexts().empty());
    EXPECT_EQ(ui.statusTexts().back(), c.lastStatus);
    EXPECT_EQ(bench().boardContext().connection.versionConflict(), c.versionConflict);
    EXPECT_EQ(bench().boardContext().connection.bootloaderSeen(), c.bootloaderSeen);
    EXPECT_FALSE(bench().link().connected());
    board->Stop();
  }
}

// A board out of step answers garbage first; the second greeting and a drain of the line
// (one receive limit, 2.8 s) bring it back.
TEST_F(Connection, GarbageBeforeTheGreetingIsDrained) {
  sim::BoardOptions options;
  options.faults.garbage = {0x55};
  StartBoard(options);
  EXPECT_TRUE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.statusTexts().back(), "Signature: 1E 93 07 - ATmega8/8A");
  EXPECT_EQ(Count(HostBytes(), {board::kHello}), 2);
}

// The project's reset strobe chooses the short or the long reset and the wait after it.
TEST_F(Connection, ResetStrobeLength) {
  for (int strobe : {99, 100}) {
    SCOPED_TRACE(strobe);
    StartBoard({});
    SetOptions([strobe](ProjectOptions& o) { o.resetStrobeLength = strobe; });
    ClearTrace();
    ASSERT_TRUE(bench().ReadSignatureCommand());
    EXPECT_TRUE(HasText(ui.statusTexts(), FormatMessage(1039, strobe)));
    const auto trace = Trace();
    const uint8_t reset = strobe < 100 ? board::kResetPulseShort : board::kResetPulse;
    const uint8_t other = strobe < 100 ? board::kResetPulse : board::kResetPulseShort;
    double resetAnswered = -1;
    for (size_t i = 0; i + 2 < trace.size(); ++i) {
      if (trace[i].fromHost && trace[i].bytes == std::vector<uint8_t>{reset}) {
        resetAnswered = trace[i + 1].time;
        // The next thing the host says is the synchronisation, after the strobe.
        EXPECT_EQ(trace[i + 2].bytes, std::vector<uint8_t>{board::kSyncEnable});
        EXPECT_GE(trace[i + 2].time - resetAnswered, strobe / 1000.0 - 0.002);
      }
      EXPECT_NE(trace[i].bytes, std::vector<uint8_t>{other});
    }
    EXPECT_GE(resetAnswered, 0) << "no reset sent";
    board->Stop();
  }
}

// With speed code 2 the host speaks 921600 baud after the CR of SetLinkParams, and leaves the
// board at speed code 0.
TEST_F(Connection, HighSpeedAndBackToBaseSpeed) {
  StartBoard({});
  bench().board().highSpeed = 2;
  ASSERT_TRUE(bench().ReadSignatureCommand());
  const auto trace = Trace();
  bool switched = false;
  for (const TraceLine& line : trace) {
    if (!line.fromHost) continue;
    if (line.baud == 921600) switched = true;
    if (!switched) {
      EXPECT_EQ(line.baud, 19200);
    }
  }
  EXPECT_TRUE(switched);
  const auto host = HostBytes();
  ASSERT_GE(host.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(host.end() - 5, host.end()), (std::vector<uint8_t>{0x2D, 0x23, 0x00, 0x82, 0x00}))
      << "the connection ends with LeaveProgramming and speed code 0";
  EXPECT_TRUE(Contains(host, {0x23, 0x02, 0x82, 0x00})) << "the first SetLinkParams asks for 921600";
}

TEST_F(Connection, SckCodeAndPollingFollowTheProject) {
  StartBoard({});
  SetOptions([](ProjectOptions& o) {
    o.spiPeriod = 1;
    o.polling = true;
  });
  ASSERT_TRUE(bench().ReadSignatureCommand());
  const auto host = HostBytes();
  EXPECT_EQ(Count(host, {0x23, 0x00, 0x00, 0x01}), 2) << "connect and disconnect";
}

TEST_F(Connection, NoPortChosen) {
  StartBoard({});
  bench().SetPortPath("");
  bench().board().com = 0;
  EXPECT_FALSE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Select COM port or click 'search board'");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "No board specified");
  EXPECT_TRUE(HostBytes().empty()) << "nothing goes to the board";
}

TEST_F(Connection, MissingDevice) {
  StartBoard({});
  const std::string path = dir.string() + "/no-such-port";
  bench().SetPortPath(path);
  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Connection error");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, std::string(LookupMessage(1173)) + "\n" + path + ": No such file or directory");
}

}  // namespace
}  // namespace torvu::testing

namespace torvu::testing {
namespace {

// The AT89S8253 gets bit 2 in its SCK code; an AT45 part gets 0x04 in the first link
// parameters whatever the project says, and its own table code when it enters programming.
// The board holds an ATmega8 here: only what the host sends matters.
TEST_F(Connection, SckAdjustmentsOfTheAt89s8253AndAt45) {
  StartBoard({}, "AT89S8253");
  SetOptions([](ProjectOptions& o) { o.spiPeriod = 1; });
  bench().ReadSignatureCommand();
  auto host = HostBytes();
  EXPECT_TRUE(Contains(host, {0x26, 0x0C, 0x3A, 0x00, 0x00, 0x23, 0x00, 0x04, 0x00})) << "algorithm 12, SCK 0x04";
  EXPECT_TRUE(Contains(host, {0x2B, 0x34, 0xAC, 0x53, 0x00, 0x00})) << "the AT89S enable sequence";
  board->Stop();

  StartBoard({}, "AT45DB041D");
  SetOptions([](ProjectOptions& o) { o.spiPeriod = 2; });
  bench().BlankCheck();
  host = HostBytes();
  EXPECT_TRUE(Contains(host, {0x23, 0x00, 0x04, 0x00})) << "first link parameters";
  EXPECT_TRUE(Contains(host, {0x23, 0x00, 0x81, 0x00, 0x6C})) << "programming entry, then the status read";
  EXPECT_TRUE(Contains(host, {0x2D, 0x23, 0x00, 0x81, 0x00})) << "disconnect without the adjustment";
}

// The link chooses a part's wire by its kind, and the part's driver names one: the same.
TEST(PartKinds, TheDriverNamesTheWireTheLinkConnectsWith) {
  for (const DeviceRecord& part : kDevices) {
    EXPECT_EQ(&DriverOf(part).wire, &WireKindOf(part.kind)) << part.name;
  }
}

// Each kind enters programming mode its own way once the link parameters are set: the AVR
// parts and the AT26 serial flash with the reset pulse and the board's synchronised enable (or,
// without synchronisation, the four-byte enable), the 8051 parts and the AT25 parts with the
// board's reset-enable and their enable instruction. The board holds an ATmega8 here: only what
// the host sends matters.
TEST_F(Connection, EachKindEntersProgrammingItsOwnWay) {
  using namespace board;
  struct Case {
    const char* part;
    bool noSynchronization;
    std::vector<uint8_t> entry;
    std::vector<uint8_t> never;
  };
  const std::vector<uint8_t> resetAndSync = {kResetPulse, kSyncEnable};
  const std::vector<uint8_t> fourByteEnable = {kResetEnable, kInstr4, 0xAC, 0x53, 0x00, 0x00};
  const Case cases[] = {
      {"ATmega8/8A", false, resetAndSync, {kResetEnable}},
      {"ATmega8/8A", true, {kResetPulse, kInstr4, 0xAC, 0x53, 0x00, 0x00}, {kSyncEnable}},
      {"AT86RF401", false, resetAndSync, {kResetEnable}},
      {"AT26DF081A", false, resetAndSync, {kResetEnable}},
      {"AT25256", false, {kResetEnable, kInstr3, 0xAC, 0x53, 0x00}, resetAndSync},
      {"AT89S52", false, fourByteEnable, resetAndSync},
      {"AT89S8253", false, fourByteEnable, resetAndSync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.noSynchronization ? " without synchronisation" : ""));
    StartBoard({}, c.part);
    SetOptions([&c](ProjectOptions& o) {
      o.resetStrobeLength = 100;
      o.noSynchronization = c.noSynchronization;
    });
    bench().ProgramLockFuse(LockFuseSettings{}, true);
    const auto host = HostBytes();
    EXPECT_EQ(Count(host, c.entry), 1);
    EXPECT_FALSE(Contains(host, c.never));
    board->Stop();
  }
}

}  // namespace
}  // namespace torvu::testing
