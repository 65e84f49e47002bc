#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/messages.h"
#include "board_fixture.h"
#include "devices/fuse_model.h"
#include "sim/at89s_target.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"

namespace torvu::testing {
namespace {

using Bytes = std::vector<uint8_t>;

class LockFuse : public BoardTest {
 protected:
  void Start(sim::BoardOptions options, const std::string& part) {
    options.part = part;
    StartBoard(options, part);
    // A short reset strobe keeps the many connections of these tests quick.
    SetOptions([](ProjectOptions& o) { o.resetStrobeLength = 20; });
    ui.Clear();
    ClearTrace();
  }
  std::array<uint8_t, 3> BoardFuses() {
    return board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).fuses(); });
  }
  // The Instr4 commands the host sent, as their four instruction bytes.
  std::vector<Bytes> Instr4Sent() {
    std::vector<Bytes> sent;
    const Bytes host = HostBytes();
    for (size_t i = 0; i + 5 <= host.size(); ++i) {
      if (host[i] == '4' && host[i + 1] == 0xAC) {
        sent.emplace_back(host.begin() + static_cast<std::ptrdiff_t>(i + 1), host.begin() + static_cast<std::ptrdiff_t>(i + 5));
        i += 4;
      }
    }
    return sent;
  }
  // The host's Instr4 and Instr3 commands with the time the board saw each.
  std::vector<std::pair<double, Bytes>> TimedInstructions() {
    std::vector<std::pair<double, Bytes>> sent;
    // The trace may hold a command over several lines: take the host's bytes with their times.
    Bytes b;
    std::vector<double> at;
    for (const TraceLine& line : Trace()) {
      if (!line.fromHost) continue;
      b.insert(b.end(), line.bytes.begin(), line.bytes.end());
      at.insert(at.end(), line.bytes.size(), line.time);
    }
    for (size_t i = 0; i + 5 <= b.size(); ++i) {
      if (b[i] != '4' || b[i + 1] != 0xAC || b[i + 2] == 0x53) continue;
      sent.emplace_back(at[i], Bytes(b.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                     b.begin() + static_cast<std::ptrdiff_t>(i + 5)));
      i += 4;
    }
    return sent;
  }
  // Programs lock bits of an AT89S part behind the host's back with the part's own instructions.
  uint8_t ChipInstruction(std::array<uint8_t, 4> instr) {
    return board->Inspect([instr](sim::BoardModel& m) {
      sim::Target& part = m.target();
      part.SetReset(true);
      part.Instruction({0xAC, 0x53, 0x00, 0x00});  // programming enable
      const uint8_t answer = part.Instruction(instr);
      part.SetReset(false);
      return answer;
    });
  }
  std::vector<Bytes> LockAndFuseWrites() {
    std::vector<Bytes> writes;
    for (const Bytes& i : Instr4Sent()) {
      if (i[0] == 0xAC && i[1] != 0x53) writes.push_back(i);
    }
    return writes;
  }
};

// One part of each AVR fuse model that reads its bits back.
std::vector<int> OnePartPerAvrModel() {
  std::vector<int> parts;
  std::set<int> models;
  for (int index = 0; index < kDeviceCount; ++index) {
    const DeviceRecord& part = DeviceAt(index);
    if (part.kind != PartKind::Avr || !ModelOf(index).lockRead.present) continue;
    if (models.insert(part.fuseModel).second) parts.push_back(index);
  }
  return parts;
}

class LockFuseModel : public LockFuse, public ::testing::WithParamInterface<int> {};

// Every AVR fuse model: what is programmed is what the part holds, and reads back and verifies.
TEST_P(LockFuseModel, ProgramThenVerify) {
  const DeviceRecord& part = DeviceAt(GetParam());
  const FuseModel& model = ModelOf(GetParam());
  Start({}, part.name);

  LockFuseSettings wanted;
  wanted.lockMode = 1;
  for (int i = 0; i < model.fuseCount; ++i) wanted.fuse[i] = i % 3 != 1;
  for (int i = 0; i < model.bootLockCount; ++i) wanted.bootLock[i] = i % 2 == 0;
  EXPECT_EQ(bench().ProgramLockFuse(wanted, false), LockFuseWrite::Written);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Lock/fuse bits programmed"});

  // What the part holds, bit by bit: a programmed bit is 0 at its place in its fuse byte.
  const auto fuses = BoardFuses();
  LockFuseSettings expected = wanted;
  for (int i = 0; i < model.fuseCount; ++i) {
    bool held = false;
    for (int g = 0; g < 3; ++g) {
      const int bit = model.fuseGroups[g].readPos[i];
      if (model.fuseGroups[g].present && bit >= 0) {
        held = true;
        EXPECT_EQ((fuses[g] >> bit) & 1, wanted.fuse[i] ? 0 : 1) << model.fuseNames[i];
      }
    }
    // A bit the part has no place for ("_EMPTY_", a group that is not there) reads unprogrammed.
    if (!held) expected.fuse[i] = false;
  }
  EXPECT_EQ(BoardLock() & 0x03, 0x02) << "LB1 programmed, LB2 not";
  for (int i = 0; i < model.bootLockCount; ++i) {
    EXPECT_EQ((BoardLock() >> model.bootLockBit[i]) & 1, wanted.bootLock[i] ? 0 : 1) << model.bootLockNames[i];
  }

  ui.Clear();
  EXPECT_TRUE(bench().VerifyLockFuse(expected));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Lock&Fuse bits verify: OK"});
}

INSTANTIATE_TEST_SUITE_P(EveryAvrModel, LockFuseModel, ::testing::ValuesIn(OnePartPerAvrModel()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Model" + std::to_string(DeviceAt(info.param).fuseModel);
                         });

TEST(LockFuseModels, EveryAvrModelIsInTheRoundTrip) { EXPECT_EQ(OnePartPerAvrModel().size(), 27u); }

TEST_F(LockFuse, TheWriteOfAnAtmega8OnTheWire) {
  Start({}, "ATmega8/8A");
  LockFuseSettings s;
  s.lockMode = 2;
  s.fuse[0] = s.fuse[13] = s.fuse[9] = true;  // CKSEL0, SPIEN, BOOTSZ0
  s.bootLock[1] = true;                       // BLB02
  ASSERT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Written);
  EXPECT_EQ(LockAndFuseWrites(),
            (std::vector<Bytes>{{0xAC, 0xA0, 0xFF, 0xFE}, {0xAC, 0xA8, 0xFF, 0xDD}, {0xAC, 0xFF, 0xFF, 0xF4}}));
  EXPECT_EQ(BoardLock(), 0xF4);
  EXPECT_EQ(ui.statusTexts().back(), "Lock/fuse bits programmed");
}

// Lock mode 0 writes no lock instruction unless a boot lock bit is programmed; then LB1 and
// LB2 go out unprogrammed with it.
TEST_F(LockFuse, ModeZeroWithAndWithoutBootLockBits) {
  struct Case {
    const char* name;
    std::array<bool, 4> bootLock;
    std::vector<Bytes> writes;
  };
  const std::vector<Case> cases = {
      {"no boot lock bit", {}, {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xDF}}},
      {"BLB11", {false, false, true, false},
       {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xDF}, {0xAC, 0xFF, 0xFF, 0xEF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({}, "ATmega8/8A");
    LockFuseSettings s;
    s.fuse[13] = true;
    std::copy(c.bootLock.begin(), c.bootLock.end(), s.bootLock.begin());
    ASSERT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Written);
    EXPECT_EQ(LockAndFuseWrites(), c.writes);
    board->Stop();
  }
}

// A fuse byte the part does not take stops everything after it.
TEST_F(LockFuse, AFuseGroupAnsweredWithoutCrStopsTheWrite) {
  sim::BoardOptions options;
  options.faults.nakInstr = {0xAC, 0xA8};
  Start(options, "ATtiny2313");
  LockFuseSettings s;
  s.lockMode = 2;
  s.fuse[13] = true;
  EXPECT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Failed);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Error programming lock/fuse bits"});
  const auto writes = LockAndFuseWrites();
  ASSERT_EQ(writes.size(), 2u) << "group 1, group 2, and nothing after";
  EXPECT_EQ(writes[1][1], 0xA8);
  EXPECT_EQ(BoardLock(), 0xFF);
}

TEST_F(LockFuse, AnUnrecognisedLockByteIsTakenAsUnlocked) {
  sim::BoardOptions options;
  options.lockByte = 0xFD;  // LB1 unprogrammed, LB2 programmed
  Start(options, "ATmega8/8A");
  ui.Answer(BoxAnswer::Yes);  // a read-protected part hides its signature
  LockFuseSettings read;
  read.lockMode = 3;
  ASSERT_TRUE(bench().ReadLockFuse(read));
  EXPECT_EQ(read.lockMode, 0);
  EXPECT_TRUE(read.canRead);
  EXPECT_EQ(ui.boxTexts(),
            (std::vector<std::string>{
                "Device signature does not match your selection or device is locked. Do you still want to continue?",
                "Warning: unrecognized combination of lock bits while reading. Assumed not locked."}));
}

TEST_F(LockFuse, DecliningAnotherSignatureReadsNothing) {
  Start({.signature = std::array<uint8_t, 3>{0x1E, 0x94, 0x03}}, "ATmega8/8A");
  ui.Answer(BoxAnswer::No);
  LockFuseSettings read;
  EXPECT_FALSE(bench().ReadLockFuse(read));
  EXPECT_EQ(ui.statusTexts().back(), "Operation cancelled");
  EXPECT_EQ(Count(HostBytes(), {'5', 0x58, 0x00, 0x00}), 0) << "no lock read after No";
}

TEST_F(LockFuse, VerifyReportsEachDifference) {
  Start({}, "ATmega8/8A");
  LockFuseSettings programmed;
  programmed.fuse[13] = true;
  ASSERT_EQ(bench().ProgramLockFuse(programmed, true), LockFuseWrite::Written);
  EXPECT_TRUE(ui.boxes().empty()) << "quiet: no closing box";

  struct Case {
    const char* name;
    LockFuseSettings expected;
    std::string report;
    BoxIcon icon;
  };
  LockFuseSettings spienOff;
  LockFuseSettings locked = programmed;
  locked.lockMode = 2;
  locked.bootLock[3] = true;
  locked.fuse[0] = true;
  const std::vector<Case> cases = {
      {"same", programmed, "Lock&Fuse bits verify: OK", BoxIcon::Information},
      {"one fuse bit", spienOff,
       "Lock&Fuse bits verify: Failed\n - SPIEN should be unprogrammed, is programmed\n", BoxIcon::Stop},
      {"lock, fuse and boot lock", locked,
       "Lock&Fuse bits verify: Failed\n - lock mode should be 'LB1+LB2: R&W protect', is 'No'\n"
       " - CKSEL0 should be programmed, is unprogrammed\n - BLB12 should be programmed, is unprogrammed\n",
       BoxIcon::Stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    EXPECT_EQ(bench().VerifyLockFuse(c.expected, BoxOwner::ActiveDialog), c.icon == BoxIcon::Information);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, c.report);
    EXPECT_EQ(ui.boxes()[0].icon, c.icon);
    EXPECT_EQ(ui.boxes()[0].caption, LookupMessage(1016));
    EXPECT_EQ(ui.boxes()[0].owner, BoxOwner::ActiveDialog);
  }
}

// Lock bits only get programmed; chip erase is the way back, and a part with LB2 programmed
// reads 00 01 02 as its signature.
TEST_F(LockFuse, LockBitsStayUntilChipErase) {
  Start({}, "ATmega8/8A");
  LockFuseSettings s;
  s.fuse[13] = true;
  s.lockMode = 2;
  ASSERT_EQ(bench().ProgramLockFuse(s, true), LockFuseWrite::Written);
  EXPECT_EQ(BoardLock() & 0x03, 0x00);
  LockFuseSettings open = s;
  open.lockMode = 0;
  open.bootLock[0] = true;  // makes the lock instruction go out, with LB1 and LB2 unprogrammed
  ASSERT_EQ(bench().ProgramLockFuse(open, true), LockFuseWrite::Written);
  EXPECT_EQ(BoardLock() & 0x03, 0x00) << "unprogramming a lock bit takes a chip erase";
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(BoardLock(), 0xFF);
  // The Lock&Fuse dialog's Chip Erase reads the bits again when the erase ended in success:
  // the outcome says so, and the read finds the part unlocked with its fuses kept.
  ASSERT_EQ(bench().outcome().erase, EraseResult::Erased);
  LockFuseSettings read;
  ASSERT_TRUE(bench().ReadLockFuse(read));
  EXPECT_EQ(read.lockMode, 0);
  EXPECT_TRUE(read.fuse[13]);
}

TEST_F(LockFuse, WithoutAPortNothingIsSent) {
  Start({}, "ATmega8/8A");
  bench().SetPortPath("");
  EXPECT_EQ(bench().ProgramLockFuse(LockFuseSettings{}, false), LockFuseWrite::NotConnected);
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"No board specified"});
  EXPECT_EQ(ui.statusTexts().back(), "Select COM port or click 'search board'");
  ui.Clear();
  EXPECT_EQ(bench().ProgramLockFuse(LockFuseSettings{}, true), LockFuseWrite::NotConnected);
  EXPECT_TRUE(ui.boxes().empty()) << "quiet";
  LockFuseSettings read;
  EXPECT_FALSE(bench().ReadLockFuse(read));
  EXPECT_TRUE(HostBytes().empty());
}

// The AT86RF401 has no lock read: its signature is checked, then the person is told.
TEST_F(LockFuse, APartWithoutLockReadOpensAllClear) {
  Start({}, "AT86RF401");
  LockFuseSettings read;
  read.lockMode = 2;
  ASSERT_TRUE(bench().ReadLockFuse(read));
  EXPECT_EQ(read, LockFuseSettings{});
  EXPECT_TRUE(HasText(ui.statusTexts(), "Verifying signature"));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"This device do not have a 'read lock/fuse bits' function."});
  // Its lock bits sit in the second instruction byte.
  LockFuseSettings s;
  s.lockMode = 1;
  ui.Clear();
  ClearTrace();
  ASSERT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Written);
  EXPECT_EQ(LockAndFuseWrites(), (std::vector<Bytes>{{0xAC, 0xE4, 0x00, 0x00}}));
}

// The lock byte of the AT89S51/52: LB1 bit 2, LB2 bit 3, LB3 bit 4, 1 when programmed; levels
// are programmed one after the other, so the highest programmed bit names the mode.
TEST_F(LockFuse, At89s52LockBytes) {
  Start({}, "AT89S52");
  struct Case {
    std::vector<uint8_t> levels;  // programmed with the part's own instruction AC E0|level
    uint8_t lockByte;
    int mode;
  };
  const std::vector<Case> cases = {
      {{}, 0x00, 0}, {{1}, 0x04, 1}, {{2}, 0x08, 2}, {{1, 2}, 0x0C, 2}, {{3}, 0x10, 3}, {{1, 2, 3}, 0x1C, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lockByte));
    ChipInstruction({0xAC, 0x80, 0x00, 0x00});  // chip erase clears the lock bits
    for (uint8_t level : c.levels) ChipInstruction({0xAC, static_cast<uint8_t>(0xE0 | level), 0x00, 0x00});
    EXPECT_EQ(ChipInstruction({0x24, 0x00, 0x00, 0x00}), c.lockByte);
    LockFuseSettings read;
    ASSERT_TRUE(bench().ReadLockFuse(read));
    EXPECT_EQ(read.lockMode, c.mode);
    EXPECT_TRUE(read.canRead);
  }
  EXPECT_TRUE(ui.boxes().empty());
}

// Mode 3 goes out as three instructions, 250 ms apart.
TEST_F(LockFuse, At89s51ModeThreeIsARisingSequence) {
  Start({}, "AT89S51");
  LockFuseSettings s;
  s.lockMode = 3;
  ASSERT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Written);
  const auto sent = TimedInstructions();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].second, (Bytes{0xAC, 0xE1, 0x00, 0xFF}));
  EXPECT_EQ(sent[1].second, (Bytes{0xAC, 0xE2, 0x00, 0xFF}));
  EXPECT_EQ(sent[2].second, (Bytes{0xAC, 0xE3, 0x00, 0xFF}));
  EXPECT_GE(sent[1].first - sent[0].first, 0.245);
  EXPECT_GE(sent[2].first - sent[1].first, 0.245);
  EXPECT_EQ(BoardLock() & 0x07, 0x00);
  EXPECT_EQ(ui.statusTexts().back(), "Lock/fuse bits programmed");
  ui.Clear();
  s.canRead = true;
  EXPECT_TRUE(bench().VerifyLockFuse(s));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Lock&Fuse bits verify: OK"});
}

// The AT89S2051/4051 read nothing back; their lock levels go out with the write-lock byte
// (AC E1, E2, E3), since ORing the level into their all-ones template locked nothing.
TEST_F(LockFuse, At89s2051CannotReadAndIsLockedByLevels) {
  Start({}, "AT89S2051");
  LockFuseSettings read;
  read.lockMode = 2;
  ASSERT_TRUE(bench().ReadLockFuse(read));
  EXPECT_EQ(read, LockFuseSettings{});
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"This device do not have a 'read lock/fuse bits' function."});
  EXPECT_TRUE(HostBytes().empty()) << "nothing to ask the part";

  LockFuseSettings s;
  s.lockMode = 2;
  ui.Clear();
  ASSERT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Written);
  EXPECT_EQ(LockAndFuseWrites(), (std::vector<Bytes>{{0xAC, 0xE1, 0xFF, 0xFF}, {0xAC, 0xE2, 0xFF, 0xFF}}));
  EXPECT_EQ(BoardLock() & 0x07, 0x04) << "LB1 and LB2 programmed";
  LockFuseSettings verify;
  EXPECT_FALSE(bench().VerifyLockFuse(verify)) << "nothing to compare";
}

// The AT89S8253 reads its lock bits in the low three bits, 0 when programmed; its lock byte
// goes out before its fuse byte, 40 ms apart.
TEST_F(LockFuse, At89s8253LockModesAndFuses) {
  struct Case {
    int mode;
    uint8_t lockByte;
  };
  for (const Case& c : std::vector<Case>{{0, 0xFF}, {1, 0xFE}, {2, 0xFC}, {3, 0xF8}}) {
    SCOPED_TRACE(c.mode);
    Start({}, "AT89S8253");
    LockFuseSettings s;
    s.lockMode = c.mode;
    s.fuse[0] = true;  // SerialPrgEn
    s.fuse[2] = true;  // UsrRowPrgEn
    ASSERT_EQ(bench().ProgramLockFuse(s, true), LockFuseWrite::Written);
    const auto sent = TimedInstructions();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, (Bytes{0xAC, static_cast<uint8_t>(0xE0 | (c.lockByte & 0x07)), 0xFF, 0xFF}));
    EXPECT_EQ(sent[1].second, (Bytes{0xAC, 0x1A, 0xFF, 0xFF}));
    EXPECT_GE(sent[1].first - sent[0].first, 0.035);
    EXPECT_EQ(ChipInstruction({0x24, 0xFF, 0xFF, 0x00}) | 0xF8, c.lockByte);
    LockFuseSettings read;
    ASSERT_TRUE(bench().ReadLockFuse(read));
    s.canRead = true;
    EXPECT_EQ(read, s);
    board->Stop();
  }
}

// An AT25 takes its lock mode as one three-byte instruction; the opcode byte is never touched.
TEST_F(LockFuse, At25LockInstruction) {
  struct Case {
    int mode;
    Bytes instr;
  };
  for (const Case& c : std::vector<Case>{{0, {0xAC, 0xE6, 0x00}}, {2, {0xAC, 0xE2, 0x00}}, {3, {0xAC, 0xE0, 0x00}}}) {
    SCOPED_TRACE(c.mode);
    Start({}, "AT25256");
    LockFuseSettings s;
    s.lockMode = c.mode;
    ASSERT_EQ(bench().ProgramLockFuse(s, true), LockFuseWrite::Written);
    Bytes block{'3'};
    block.insert(block.end(), c.instr.begin(), c.instr.end());
    EXPECT_EQ(Count(HostBytes(), block), 1);
    board->Stop();
  }
}

// AT26 and AT45 parts take no lock instruction: nothing is sent, and a lock mode is refused.
TEST_F(LockFuse, SerialFlashAndDataFlashTakeNoLockInstruction) {
  for (const char* part : {"AT26DF081A", "AT45DB041D"}) {
    SCOPED_TRACE(part);
    Start({}, part);
    LockFuseSettings read;
    ASSERT_TRUE(bench().ReadLockFuse(read));
    EXPECT_FALSE(read.canRead);
    EXPECT_TRUE(HostBytes().empty()) << "no AVR signature read";
    LockFuseSettings s;
    s.lockMode = 1;
    ui.Clear();
    EXPECT_EQ(bench().ProgramLockFuse(s, false), LockFuseWrite::Failed);
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Error programming lock/fuse bits"});
    EXPECT_EQ(Count(HostBytes(), {'4', 0xAC, 0xE2}), 0);
    EXPECT_TRUE(LockAndFuseWrites().empty());
    board->Stop();
  }
}

}  // namespace
}  // namespace torvu::testing
