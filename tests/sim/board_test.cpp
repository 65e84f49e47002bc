// The virtual board over a real pseudo-terminal: host byte sequences and the replies they
// must produce, memories at the right addresses, and every fault.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sim/avr_target.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"
#include "test_host.h"

namespace torvu::sim::test {
namespace {

class BoardTest : public ::testing::Test {
 protected:
  void StartBoard(BoardOptions options = {}) {
    m_board = std::make_unique<VirtualBoard>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
    ASSERT_TRUE(host.Open(m_board->path()));
  }

  // The connect sequence up to programming mode: greeting, version, algorithm, address,
  // link parameters at 19200, reset pulse and synchronisation.
  void EnterProgramming() {
    EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
    EXPECT_EQ(host.Exchange({0x40}, 3), Text("10c"));
    EXPECT_EQ(host.Exchange({'&', 0x00}, 1), Bytes{kCr});
    EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
    EXPECT_EQ(host.Exchange({'#', 0x00, 0x00, 0x00}, 1), Bytes{kCr});
    EXPECT_EQ(host.Exchange({'*'}, 1).size(), 1u);
    EXPECT_EQ(host.Exchange({'='}, 1).size(), 1u);
  }

  Bytes Signature() {
    Bytes sig;
    for (uint8_t i = 0; i < 3; ++i) {
      const Bytes b = host.Exchange({'5', 0x30, 0x00, i}, 1);
      sig.insert(sig.end(), b.begin(), b.end());
    }
    return sig;
  }

  Bytes Instr4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return host.Exchange({'4', a, b, c, d}, 1); }
  int InstrRead(uint8_t a, uint8_t b, uint8_t c) {
    const Bytes r = host.Exchange({'5', a, b, c}, 1);
    return r.size() == 1 ? r[0] : -1;
  }

  // One Flash page at byte offset o in four quarter blocks, then the extended address and
  // the page write.
  void ProgramPage(uint32_t o, const Bytes& page) {
    const auto quarter = static_cast<uint8_t>(page.size() / 4);
    for (int q = 0; q < 4; ++q) {
      Bytes block{'{', quarter};
      block.insert(block.end(), page.begin() + q * quarter, page.begin() + (q + 1) * quarter);
      ASSERT_EQ(host.Exchange(block, 1), Bytes{kCr});
    }
    Instr4(0x4D, 0x00, static_cast<uint8_t>(o >> 17), 0x00);
    ASSERT_EQ(Instr4(0x4C, static_cast<uint8_t>(o >> 9), static_cast<uint8_t>(o >> 1), 0x00), Bytes{kCr});
  }

  // Reads n bytes from offset 0 in 64-byte blocks, each after its extended address.
  Bytes ReadMemory(uint8_t command, uint32_t n) {
    Bytes all;
    for (uint32_t o = 0; o < n; o += 64) {
      const auto count = static_cast<uint8_t>(std::min<uint32_t>(64, n - o));
      Instr4(0x4D, 0x00, static_cast<uint8_t>(o >> 17), 0x00);
      const Bytes b = host.Exchange({command, count}, count);
      EXPECT_EQ(b.size(), count) << "at offset " << o;
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  std::unique_ptr<VirtualBoard> m_board;
  TestHost host;
};

// A board with the defaults and `edit` applied.
template <typename F>
BoardOptions Options(F edit) {
  BoardOptions o;
  edit(o);
  return o;
}
BoardOptions WithPart(const char* part) {
  return Options([&](BoardOptions& o) { o.part = part; });
}

Bytes Pattern(std::size_t n, uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

struct ExchangeCase {
  const char* what;
  Bytes send;
  Bytes reply;
};

// Every board command, in a plausible order, with its reply. An ATmega8 with calibration
// bytes A1 B2 C3 D4.
TEST_F(BoardTest, EveryCommandGetsItsReply) {
  StartBoard();
  const std::vector<ExchangeCase> cases = {
      {"Hello", {'%'}, {'+'}},
      {"GetVersion", {0x40}, Text("10c")},
      {"GetVersionText", {'?'}, Cat(Cat({21}, Text("Programmer board 1.0c")), {kCr})},
      {"GetSerial", {'N'}, {0x12, 0x34, 0x56, 0x78, 0x9A, kCr}},
      {"SelectAlgorithm", {'&', 0x00}, {kCr}},
      {"SetAddress", {':', 0x00, 0x00}, {kCr}},
      {"SetLinkParams", {'#', 0x00, 0x02, 0x01}, {kCr}},
      {"ResetPulseShort", {'Q'}, {kCr}},
      {"ResetPulse", {'*'}, {kCr}},
      {"SyncEnable", {'='}, {kCr}},
      {"signature 0", {'5', 0x30, 0x00, 0x00}, {0x1E}},
      {"signature 1", {'5', 0x30, 0x00, 0x01}, {0x93}},
      {"signature 2", {'5', 0x30, 0x00, 0x02}, {0x07}},
      {"calibration 0", {'5', 0x38, 0x00, 0x00}, {0xA1}},
      {"calibration 3", {'5', 0x38, 0x00, 0x03}, {0xD4}},
      {"low fuse", {'5', 0x50, 0x00, 0x00}, {0xFF}},
      {"high fuse, SPIEN programmed", {'5', 0x58, 0x08, 0x00}, {0xDF}},
      {"lock byte", {'5', 0x58, 0x00, 0x00}, {0xFF}},
      {"SetByteDelay", {'W', 0xDC}, {kCr}},
      {"chip erase", {'4', 0xAC, 0x80, 0x04, 0x00}, {kCr}},
      {"Instr3", {'3', 0xAC, 0x04, 0x00}, {kCr}},
      {"WriteFlashBlock", {'{', 2, 0x11, 0x22}, {kCr}},
      {"WriteEepromBlock", {'>', 1, 0x33}, {kCr}},
      {"ReadFlashBlock (page buffer not yet written)", {'}', 3}, {0xFF, 0xFF, 0xFF}},
      {"ReadEepromBlock", {'<', 1}, {0xFF}},
      {"SpiSelect", {'9'}, {kCr}},
      {"SpiWrite", {'6', 0xD7}, {kCr}},
      {"SpiRead (no SPI memory)", {'7'}, {0xFF}},
      {"SpiRelease", {'8'}, {kCr}},
      {"SpiWriteBlock", {'0', 0x00, 0x02, 0x06, 0x05}, {kCr}},
      {"SpiReadBlock", {'1', 0x00, 0x02}, {0xFF, 0xFF, kCr}},
      {"DfSelect", {'L'}, {kCr}},
      {"DfRelease", {'U'}, {kCr}},
      {"DfSelectAlt", {'l'}, {kCr}},
      {"DfReleaseAlt", {'k'}, {kCr}},
      {"LeaveProgramming", {'-'}, {kCr}},
      {"ResetEnable", {'+'}, {kCr}},
  };
  for (const ExchangeCase& c : cases) {
    EXPECT_EQ(host.Exchange(c.send, c.reply.size()), c.reply) << c.what;
  }
  // No answer: EndConnection, and a byte that is no command.
  host.Send({kEsc});
  EXPECT_TRUE(host.Silent()) << "EndConnection";
  host.Send({0x00});
  EXPECT_TRUE(host.Silent()) << "unknown byte";
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
}

// The part answers only in programming mode: after a reset pulse and either the board's
// synchronisation or the programming-enable instruction.
TEST_F(BoardTest, ThePartAnswersOnlyInProgrammingMode) {
  const Bytes atmega8 = {0x1E, 0x93, 0x07};
  const Bytes nothing = {0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    std::vector<Bytes> steps;
    Bytes signature;
  };
  const std::vector<Case> cases = {
      {"no reset", {{'='}}, nothing},
      {"reset only", {{'*'}}, nothing},
      {"reset and sync", {{'*'}, {'='}}, atmega8},
      {"short reset and sync", {{'Q'}, {'='}}, atmega8},
      {"reset and enable instruction", {{'*'}, {'4', 0xAC, 0x53, 0x00, 0x00}}, atmega8},
      {"left programming", {{'*'}, {'='}, {'-'}}, nothing},
  };
  StartBoard();
  for (const Case& c : cases) {
    EXPECT_EQ(host.Exchange({'-'}, 1), Bytes{kCr});
    for (const Bytes& step : c.steps) EXPECT_EQ(host.Exchange(step, 1).size(), 1u) << c.what;
    EXPECT_EQ(Signature(), c.signature) << c.what;
  }
}

// ATmega8, 32-word pages: a page of 0xFF is not sent; the next page lands at its own address
// even though the running address did not move past the skipped one.
TEST_F(BoardTest, PagesLandAtTheirAddressesAndReadBack) {
  StartBoard();
  EnterProgramming();
  const Bytes page0 = Pattern(64, 1);
  const Bytes page2 = Pattern(64, 99);
  EXPECT_EQ(host.Exchange({'W', 0xDC}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  ProgramPage(0, page0);
  ProgramPage(128, page2);
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  const Bytes flash = ReadMemory('}', 0x2000);
  ASSERT_EQ(flash.size(), 0x2000u);
  EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 64), page0);
  EXPECT_EQ(Bytes(flash.begin() + 64, flash.begin() + 128), Bytes(64, 0xFF));
  EXPECT_EQ(Bytes(flash.begin() + 128, flash.begin() + 192), page2);
  EXPECT_EQ(Bytes(flash.begin() + 192, flash.end()), Bytes(0x2000 - 192, 0xFF));
}

// Programming a page over unerased Flash clears bits and sets none; the erase sets them again.
TEST_F(BoardTest, AProgrammedPageCanOnlyLoseBits) {
  StartBoard();
  EnterProgramming();
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  ProgramPage(0, Bytes(64, 0xF0));
  ProgramPage(0, Pattern(64, 1));
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  const Bytes twice = ReadMemory('}', 64);
  const Bytes second = Pattern(64, 1);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(twice[i], second[i] & 0xF0) << "byte " << i;
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  ProgramPage(0, second);
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(ReadMemory('}', 64), second);
}

// ATmega256x, 128-word pages, 256 KiB: the page at 0x20000 goes out with extended address 1
// and word address 00 00; the last page with 1, FF 80.
TEST_F(BoardTest, PagesAbove128KiBUseTheExtendedAddress) {
  StartBoard(WithPart("ATmega256x"));
  EnterProgramming();
  const Bytes low = Pattern(256, 3), high = Pattern(256, 50), last = Pattern(256, 200);
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  ProgramPage(0x00000, low);
  ProgramPage(0x20000, high);
  ProgramPage(0x3FF00, last);
  m_board->Inspect([&](BoardModel& board) {
    const auto& flash = static_cast<AvrTarget&>(board.target()).flash();
    EXPECT_EQ(Bytes(flash.begin() + 0x20000, flash.begin() + 0x20100), high);
    EXPECT_EQ(Bytes(flash.begin() + 0x00100, flash.begin() + 0x00200), Bytes(256, 0xFF));
    return 0;
  });
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  const Bytes flash = ReadMemory('}', 0x40000);
  ASSERT_EQ(flash.size(), 0x40000u);
  EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 256), low);
  EXPECT_EQ(Bytes(flash.begin() + 0x20000, flash.begin() + 0x20100), high);
  EXPECT_EQ(Bytes(flash.begin() + 0x3FF00, flash.end()), last);
  EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), 0x40000 - 3 * 256 + std::count(low.begin(), low.end(), 0xFF) +
                                                             std::count(high.begin(), high.end(), 0xFF) +
                                                             std::count(last.begin(), last.end(), 0xFF));
}

// Without the extended address the part keeps the one it had: the running address passes
// 128 KiB but the part answers from the low half again.
TEST_F(BoardTest, WithoutTheExtendedAddressTheLowHalfAnswers) {
  StartBoard(WithPart("ATmega256x"));
  EnterProgramming();
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  ProgramPage(0, Pattern(256, 9));
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  Instr4(0x4D, 0x00, 0x00, 0x00);
  for (int i = 0; i < 0x20000 / 64; ++i) ASSERT_EQ(host.Exchange({'}', 64}, 64).size(), 64u);
  const Bytes page = Pattern(256, 9);
  EXPECT_EQ(host.Exchange({'}', 4}, 4), Bytes(page.begin(), page.begin() + 4));
}

TEST_F(BoardTest, EepromBlocksWriteAndReadAtTheRunningAddress) {
  StartBoard();
  EnterProgramming();
  const Bytes data = Pattern(100, 5);
  EXPECT_EQ(host.Exchange(Cat({'>', 64}, Bytes(data.begin(), data.begin() + 64)), 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange(Cat({'>', 36}, Bytes(data.begin() + 64, data.end())), 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  const Bytes eeprom = ReadMemory('<', 0x200);
  EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 100), data);
  EXPECT_EQ(Bytes(eeprom.begin() + 100, eeprom.end()), Bytes(0x200 - 100, 0xFF));
}

// Lock and fuse bytes through the instructions of each part's model; chip erase clears the
// lock bits and keeps the fuses.
TEST_F(BoardTest, LockAndFuseBytesFollowThePartsModel) {
  struct Case {
    const char* part;
    std::vector<Bytes> writes;  // Instr4 instructions
    std::vector<std::pair<Bytes, uint8_t>> reads;  // InstrRead instruction -> value
  };
  const std::vector<Case> cases = {
      {"ATmega8/8A",
       {{0xAC, 0xA0, 0xFF, 0xE1}, {0xAC, 0xA8, 0xFF, 0xD9}},
       {{{0x50, 0x00, 0x00}, 0xE1}, {{0x58, 0x08, 0x00}, 0xD9}, {{0x58, 0x00, 0x00}, 0xFF}}},
      {"ATmega88/88P/88PA",
       {{0xAC, 0xA0, 0xFF, 0x62}, {0xAC, 0xA8, 0x00, 0xDF}, {0xAC, 0xA4, 0xFF, 0xF9}},
       {{{0x50, 0x00, 0x00}, 0x62}, {{0x58, 0x08, 0x00}, 0xDF}, {{0x50, 0x08, 0x00}, 0xF9}}},
      {"ATmega256x",
       {{0xAC, 0xA0, 0x00, 0x62}, {0xAC, 0xA8, 0x00, 0x99}, {0xAC, 0xA4, 0x00, 0xFB}},
       {{{0x50, 0x00, 0x00}, 0x62}, {{0x58, 0x08, 0x00}, 0x99}, {{0x50, 0x08, 0x00}, 0xFB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    host.Close();
    StartBoard(WithPart(c.part));
    EnterProgramming();
    for (const Bytes& w : c.writes) EXPECT_EQ(Instr4(w[0], w[1], w[2], w[3]), Bytes{kCr});
    for (const auto& [instr, value] : c.reads) EXPECT_EQ(InstrRead(instr[0], instr[1], instr[2]), value);
  }
  // Lock LB1+LB2 with boot lock bits, with the ATmega256x's own lock instruction.
  EXPECT_EQ(Instr4(0xAC, 0xE0, 0x00, 0xEC), Bytes{kCr});
  EXPECT_EQ(InstrRead(0x58, 0x00, 0x00), 0xEC);
  EXPECT_EQ(Signature(), (Bytes{0x00, 0x01, 0x02}));
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  EXPECT_EQ(InstrRead(0x58, 0x00, 0x00), 0xFF);
  EXPECT_EQ(InstrRead(0x50, 0x08, 0x00), 0xFB);
  EXPECT_EQ(Signature(), (Bytes{0x1E, 0x98, 0x01}));
}

// A locked part hides its signature and its memories; a write-protected one ignores writes.
TEST_F(BoardTest, ALockedPartReads000102AndAllFF) {
  StartBoard(Options([](BoardOptions& o) {
    o.part = "ATtiny13/13A";
    o.locked = true;
  }));
  EnterProgramming();
  EXPECT_EQ(Signature(), (Bytes{0x00, 0x01, 0x02}));
  EXPECT_EQ(InstrRead(0x58, 0x00, 0x00), 0xFC);
  m_board->Inspect([](BoardModel& board) {
    auto& target = static_cast<AvrTarget&>(board.target());
    target.Instruction({0xAC, 0x80, 0x04, 0x00});  // erase behind the host's back, ...
    for (uint8_t i = 0; i < 4; ++i) target.Instruction({0x40, 0x00, i, 0x5A});
    target.Instruction({0x4C, 0x00, 0x00, 0x00});
    target.Instruction({0xAC, 0xFF, 0xFF, 0xFC});  // ... fill a page and lock again
    return 0;
  });
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({'}', 8}, 8), Bytes(8, 0xFF));
  EXPECT_EQ(host.Exchange({'<', 8}, 8), Bytes(8, 0xFF));
  // Written while write-protected: nothing changes.
  EXPECT_EQ(host.Exchange({'>', 1, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  EXPECT_EQ(Signature(), (Bytes{0x1E, 0x90, 0x07}));
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({'}', 8}, 8), Bytes(8, 0xFF));
}

TEST_F(BoardTest, TheAlternativeSignatureIsAnsweredOnRequest) {
  StartBoard(Options([](BoardOptions& o) {
    o.part = "ATtiny261/261A";
    o.altSignature = true;
  }));
  EnterProgramming();
  EXPECT_EQ(Signature(), (Bytes{0x1E, 0x91, 0x09}));
}

// ATtiny26: erase, load 0xFF into the low byte of word 0, erase again; each answered CR.
TEST_F(BoardTest, TheAttiny26DoubleEraseIsAccepted) {
  StartBoard(WithPart("ATtiny26"));
  EnterProgramming();
  ProgramPage(0, Pattern(32, 1));
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  EXPECT_EQ(Instr4(0x40, 0x00, 0x00, 0xFF), Bytes{kCr});
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  EXPECT_EQ(Signature(), (Bytes{0x1E, 0x91, 0x09}));
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({'}', 32}, 32), Bytes(32, 0xFF));
}

// After the CR to SetLinkParams the board speaks the new rate and ignores a host at the old
// one; Disconnect's speed code 0 brings it back.
TEST_F(BoardTest, TheSpeedSwitchTakesEffectAfterTheCr) {
  StartBoard();
  const std::string path = m_board->path();
  EXPECT_EQ(host.Exchange({'#', 0x02, 0x00, 0x00}, 1), Bytes{kCr});
  host.Send({'%'});
  EXPECT_TRUE(host.Silent());
  ASSERT_TRUE(host.Open(path, B921600));
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
  EXPECT_EQ(host.Exchange({'#', 0x01, 0x00, 0x00}, 1), Bytes{kCr});
  host.Send({'%'});
  EXPECT_TRUE(host.Silent());
  ASSERT_TRUE(host.Open(path, B115200));
  EXPECT_EQ(host.Exchange({'-'}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({'#', 0x00, 0x00, 0x00}, 1), Bytes{kCr});
  ASSERT_TRUE(host.Open(path, B19200));
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
}

// A power cycle brings the board back to 19200 baud and drops a command half received.
TEST_F(BoardTest, APowerCycleRestartsTheBoardAt19200) {
  StartBoard();
  const std::string path = m_board->path();
  EXPECT_EQ(host.Exchange({'#', 0x02, 0x00, 0x00}, 1), Bytes{kCr});
  ASSERT_TRUE(host.Open(path, B921600));
  host.Send({'&'});  // SelectAlgorithm without its argument
  EXPECT_TRUE(host.Silent());
  m_board->PowerCycle();
  ASSERT_TRUE(host.Open(path, B19200));
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
  EXPECT_EQ(host.Exchange({0x40}, 3), Text("10c"));
}

// The host closes and reopens the port several times per operation; the board keeps its
// state, and what it sent that nobody read does not greet the next session.
TEST_F(BoardTest, TheBoardServesAcrossReopens) {
  StartBoard();
  const std::string path = m_board->path();
  EnterProgramming();
  EXPECT_EQ(host.Exchange({'>', 2, 0xAB, 0xCD}, 1), Bytes{kCr});
  host.Send({'%'});  // the '+' is never read
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 3; ++i) {
    host.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(host.Open(path));
  }
  EXPECT_TRUE(host.Silent());
  EXPECT_EQ(host.Exchange({':', 0x00, 0x00}, 1), Bytes{kCr});
  EXPECT_EQ(host.Exchange({'<', 2}, 2), (Bytes{0xAB, 0xCD}));
}

// The loader takes 3072 chunks of four bytes, one acknowledgement each; then the new
// firmware answers. The image arrives unchanged.
TEST_F(BoardTest, FirmwareUploadReplacesTheFirmware) {
  const testing::TempFolder folder("torvu-fw");
  const auto out = folder.path() / "firmware.bin";
  for (const bool noFirmware : {true, false}) {
    SCOPED_TRACE(noFirmware ? "board without firmware" : "board with version 10b");
    host.Close();
    StartBoard(Options([&](BoardOptions& o) {
      o.version = "10b";
      o.noFirmware = noFirmware;
      o.firmwareOut = out.string();
    }));
    EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{static_cast<uint8_t>(noFirmware ? '-' : '+')});
    if (!noFirmware) {
      // The running firmware takes no image; switched off and on, the loader does.
      EXPECT_EQ(host.Exchange({'^'}, 1), Bytes{'-'});
      m_board->PowerCycle();
      EXPECT_EQ(host.Exchange({'?'}, 12), Cat(Cat({10}, Text("Bootloader")), {kCr}));
    }
    EXPECT_EQ(host.Exchange({'^'}, 1), Bytes{'+'});
    Bytes image(12288);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    for (std::size_t c = 0; c < 3072; ++c) {
      host.Send(Bytes(image.begin() + 4 * c, image.begin() + 4 * c + 4));
      ASSERT_EQ(host.Receive(1).size(), 1u) << "chunk " << c;
    }
    EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
    EXPECT_EQ(host.Exchange({0x40}, 3), Text("10c"));
    std::ifstream file(out, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), image);
  }
}

// With pacing the board takes the line time at the rate in force: the two request bytes and
// the 64 data bytes at 19200 baud are (2 + 64) x 10 bits, 34.4 ms.
TEST_F(BoardTest, PacingTakesTheLineTime) {
  StartBoard(Options([](BoardOptions& o) { o.pace = true; }));
  EnterProgramming();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Exchange({'}', 64}, 64).size(), 64u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(34300));
}

struct FaultCase {
  const char* what;
  BoardOptions options;
  std::vector<ExchangeCase> exchanges;
};

TEST_F(BoardTest, EachFaultShowsOnTheWire) {
  auto with = [](std::initializer_list<const char*> faults, BoardOptions o = {}) {
    std::string error;
    for (const char* f : faults) EXPECT_TRUE(ApplyFault(f, o, error)) << error;
    return o;
  };
  const std::vector<FaultCase> cases = {
      {"garbage before the greeting", with({"garbage"}), {{"Hello", {'%'}, {0xA5, '+'}}, {"Hello again", {'%'}, {'+'}}}},
      {"chosen garbage", with({"garbage=00FE"}), {{"Hello", {'%'}, {0x00, 0xFE, '+'}}}},
      {"no reply at all", with({"silent"}), {{"Hello", {'%'}, {}}, {"GetVersion", {0x40}, {}}}},
      {"silence after 3 host bytes",
       with({"silent-after=3"}),
       {{"Hello", {'%'}, {'+'}}, {"SelectAlgorithm", {'&', 0x00}, {kCr}}, {"Hello", {'%'}, {}}}},
      {"reply byte 2 lost", with({"lose-byte=2"}), {{"Hello", {'%'}, {'+'}}, {"GetVersion", {0x40}, Text("1c")}}},
      {"ESC on write block 1",
       with({"esc-block=1"}),
       {{"block 0", {'{', 1, 0x00}, {kCr}}, {"block 1", {'>', 1, 0x00}, {kEsc}}, {"block 2", {'{', 1, 0x00}, {kCr}}}},
      {"loader version", with({"version=ldr"}), {{"Hello", {'%'}, {'+'}}, {"GetVersion", {0x40}, Text("ldr")}}},
      {"error version", with({"version=err"}), {{"GetVersion", {0x40}, Text("err")}}},
      {"older version", Options([](BoardOptions& o) { o.version = "10b"; }), {{"GetVersion", {0x40}, Text("10b")}}},
      {"version text", with({"version-text=Board test"}), {{"GetVersionText", {'?'}, Cat(Cat({10}, Text("Board test")), {kCr})}}},
      {"empty version text", with({"version-text="}), {{"GetVersionText", {'?'}, {0x00, kCr}}}},
      {"loader in the version text",
       with({"bootloader-text"}),
       {{"GetVersionText", {'?'}, Cat(Cat({14}, Text("Bootloader 1.2")), {kCr})}}},
      {"no firmware",
       Options([](BoardOptions& o) { o.noFirmware = true; }),
       {{"Hello", {'%'}, {'-'}},
        {"GetVersion", {0x40}, Text("ldr")},
        {"GetVersionText", {'?'}, Cat(Cat({10}, Text("Bootloader")), {kCr})},
        {"GetSerial", {'N'}, {0x12, 0x34, 0x56, 0x78, 0x9A, kCr}},
        {"no programming commands", {'&', 0x00}, {}}}},
      {"loader not ready",
       with({"loader-reply=2A"}, Options([](BoardOptions& o) { o.noFirmware = true; })),
       {{"StartFirmwareUpdate", {'^'}, {'*'}}, {"Hello", {'%'}, {'-'}}}},
      {"firmware asked for an upload", {}, {{"StartFirmwareUpdate", {'^'}, {'-'}}, {"Hello", {'%'}, {'+'}}}},
      {"greeting answered '*'", with({"hello-reply=2A"}), {{"Hello", {'%'}, {'*'}}}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    host.Close();
    StartBoard(c.options);
    for (const ExchangeCase& e : c.exchanges) {
      host.Send(e.send);
      EXPECT_EQ(host.Receive(e.reply.size() + 1, std::chrono::milliseconds(150)), e.reply) << e.what;
    }
  }
}

// Garbage comes before the first greeting of every host session.
TEST_F(BoardTest, GarbageGreetsEverySession) {
  BoardOptions options;
  std::string error;
  ASSERT_TRUE(ApplyFault("garbage", options, error));
  StartBoard(options);
  EXPECT_EQ(host.Exchange({'%'}, 2), (Bytes{0xA5, '+'}));
  host.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(host.Open(m_board->path()));
  EXPECT_EQ(host.Exchange({'%'}, 2), (Bytes{0xA5, '+'}));
}

// Acknowledgements of another value, and bytes sent unasked after the last chunk.
TEST_F(BoardTest, UploadAcknowledgementsAndChatterAreConfigurable) {
  BoardOptions options;
  std::string error;
  ASSERT_TRUE(ApplyFault("upload-ack=2D", options, error));
  ASSERT_TRUE(ApplyFault("upload-chatter=00FF", options, error));
  options.noFirmware = true;
  StartBoard(options);
  EXPECT_EQ(host.Exchange({'^'}, 1), Bytes{'+'});
  for (int c = 0; c < 3071; ++c) {
    host.Send({0, 1, 2, 3});
    ASSERT_EQ(host.Receive(1), Bytes{'-'});
  }
  EXPECT_EQ(host.Exchange({0, 1, 2, 3}, 3), (Bytes{'-', 0x00, 0xFF}));
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
}

// After the image the loader either keeps control (Hello answers '-') or the board falls
// silent until it is switched off and on; then its loader answers again.
TEST_F(BoardTest, AFailedUploadLeavesTheBoardToItsLoader) {
  for (const char* fault : {"upload-fails", "upload-silent"}) {
    SCOPED_TRACE(fault);
    host.Close();
    BoardOptions options;
    std::string error;
    ASSERT_TRUE(ApplyFault(fault, options, error));
    StartBoard(options);
    m_board->PowerCycle();
    EXPECT_EQ(host.Exchange({'^'}, 1), Bytes{'+'});
    for (int c = 0; c < 3072; ++c) {
      host.Send({0, 1, 2, 3});
      ASSERT_EQ(host.Receive(1).size(), 1u);
    }
    const bool silent = std::string(fault) == "upload-silent";
    host.Send({'%'});
    EXPECT_EQ(host.Receive(2, std::chrono::milliseconds(150)), silent ? Bytes{} : Bytes{'-'});
    m_board->PowerCycle();
    EXPECT_EQ(host.Exchange({0x40}, 3), Text("ldr"));
  }
}

TEST_F(BoardTest, AStuckLockSurvivesChipErase) {
  BoardOptions options;
  options.locked = true;
  std::string error;
  ASSERT_TRUE(ApplyFault("lock-stuck", options, error));
  StartBoard(options);
  EnterProgramming();
  EXPECT_EQ(Instr4(0xAC, 0x80, 0x04, 0x00), Bytes{kCr});
  EXPECT_EQ(Signature(), (Bytes{0x00, 0x01, 0x02}));
}

TEST(BoardOptions, ArgumentsAndFaultsParse) {
  BoardOptions o;
  std::string error;
  ASSERT_TRUE(ParseArguments({"--part", "ATmega16/16A", "--serial", "01 02 03 04 05", "--version", "ld2", "--fault",
                              "lose-byte=7", "--fault", "esc-block=2", "--calibration", "5A", "--fuses", "E1D9",
                              "--pace", "--no-firmware"},
                             o, error))
      << error;
  EXPECT_EQ(o.part, "ATmega16/16A");
  EXPECT_EQ(o.serial, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(o.version, "ld2");
  EXPECT_EQ(o.faults.loseByte, 7);
  EXPECT_EQ(o.faults.escBlock, 2);
  EXPECT_EQ(o.calibration, Bytes{0x5A});
  EXPECT_EQ(o.fuses, (std::array<uint8_t, 3>{0xE1, 0xD9, 0xFF}));
  EXPECT_TRUE(o.pace && o.noFirmware);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--version", "10"}, {"--fault", "lose-byte"}, {"--fault", "bogus"}, {"--serial", "0102"},
        {"--part"}, {"--frobnicate"}, {"--fault", "stall-after"}, {"--fault", "hang-up-after=x"},
        {"--fault", "chatter=ZZ"}}) {
    BoardOptions ignored;
    EXPECT_FALSE(ParseArguments(bad, ignored, error)) << bad[0];
  }
}

TEST(BoardTarget, EveryCataloguePartIsMade) {
  std::string error;
  for (const DeviceRecord& record : kDevices) {
    EXPECT_NE(MakeTarget(WithPart(record.name), error), nullptr) << record.name << ": " << error;
  }
  EXPECT_EQ(MakeTarget(WithPart("ATmega9999"), error), nullptr);
}

}  // namespace
}  // namespace torvu::sim::test
