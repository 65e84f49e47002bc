// The AT89S parts, the AT25 serial EEPROMs and the AT26 serial flash against the virtual board.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "board_fixture.h"
#include "sim/at26_target.h"
#include "sim/board_model.h"

namespace torvu::testing {
namespace {

using SerialMemory = BoardTest;

// The board's raw SPI commands, spelt out here as the wire shows them.
constexpr uint8_t kSelect = '9';
constexpr uint8_t kRelease = '8';
constexpr uint8_t kWrite = '6';
constexpr uint8_t kRead = '7';
constexpr uint8_t kLeave = '-';

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<ImageMark> Marks(const MemoryImage& image) { return {image.marks().begin(), image.marks().end()}; }

// When the host sent each occurrence of `bytes` (the time of its first byte).
std::vector<double> TimesOf(const std::vector<TraceLine>& trace, const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<double, uint8_t>> sent;
  for (const TraceLine& line : trace) {
    if (!line.fromHost) continue;
    for (uint8_t b : line.bytes) sent.emplace_back(line.time, b);
  }
  std::vector<double> times;
  for (size_t i = 0; i + bytes.size() <= sent.size(); ++i) {
    bool match = true;
    for (size_t j = 0; j < bytes.size() && match; ++j) match = sent[i + j].second == bytes[j];
    if (match) times.push_back(sent[i].first);
  }
  return times;
}

// ---------------------------------------------------------------------------------------------
// AT89S

TEST_F(SerialMemory, At89RoundTrip) {
  StartBoard({.part = "AT89S2051"}, "AT89S2051");
  // The project's own byte delay of 1 ms keeps the 2 KiB read short.
  SetOptions([](ProjectOptions& o) {
    o.delayByte = true;
    o.delayByteValue = 1;
  });
  const auto bytes = RandomBytes(100, 21);
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: Done (100 bytes programmed)");
  EXPECT_EQ(ui.progressTexts().back(), "Program / Programming Flash");
  const auto host = HostBytes();
  EXPECT_TRUE(Contains(host, {0x34, 0x40, 0x00, 0x00, bytes[0]}));
  EXPECT_TRUE(Contains(host, {0x34, 0x40, 0x00, 99, bytes[99]}));
  EXPECT_EQ(Count(host, {0x34, 0x40, 0x00}), 100);
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Programmed);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ChipMemory().begin()));

  ASSERT_TRUE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (100 bytes verified)");
  for (ImageMark m : Marks(bench().flashImage())) ASSERT_EQ(m, ImageMark::Verified);

  ASSERT_TRUE(bench().ReadFlash());
  const auto data = bench().flashImage().data();
  ASSERT_EQ(data.size(), 2048u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));
  EXPECT_TRUE(std::all_of(data.begin() + 100, data.end(), [](uint8_t b) { return b == 0xFF; }));

  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");
  EXPECT_EQ(bench().outcome().blankCheck, BlankCheckResult::NotBlank);

  ui.Clear();
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(ui.statusTexts().back(), "Device erased");
  EXPECT_EQ(bench().outcome().erase, EraseResult::Erased);
  EXPECT_FALSE(HasText(ui.statusTexts(), "Checking signature")) << "no signature check for AT89S parts";
  EXPECT_EQ(Count(HostBytes(), {0x34, 0xAC, 0x80, 0x04, 0x00}), 1);

  ASSERT_TRUE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is blank");
  EXPECT_TRUE(ui.boxes().empty());
}

// Every byte is one instruction followed by a pause: 12 ms, or the project's own value.
TEST_F(SerialMemory, At89ByteDelay) {
  struct Case {
    bool delayByte;
    int value;
    int expectedMs;
  };
  for (const Case c : {Case{false, 30, 12}, Case{true, 30, 30}}) {
    StartBoard({.part = "AT89S52"}, "AT89S52");
    SetOptions([&c](ProjectOptions& o) {
      o.delayByte = c.delayByte;
      o.delayByteValue = c.value;
    });
    LoadImage(bench().flashImage(), RandomBytes(10, 22));
    ClearTrace();
    ASSERT_TRUE(bench().ProgramFlash());
    const auto times = TimesOf(Trace(), {0x34, 0x40});
    ASSERT_EQ(times.size(), 10u) << c.expectedMs;
    // Lower bounds only: a loaded machine may stretch a pause, never shorten it.
    EXPECT_GE((times.back() - times.front()) * 1000, 9 * c.expectedMs - 2) << c.expectedMs;
    if (c.delayByte) {
      // The project's value replaces the default, also when it is shorter.
      EXPECT_TRUE(Contains(HostBytes(), {0x34, 0x40, 0x00, 0x09}));
    }
    board->Stop();
  }
}

TEST_F(SerialMemory, At89BlankCheckStopsAtTheFirstByte) {
  StartBoard({.part = "AT89S2051"}, "AT89S2051");
  SetOptions([](ProjectOptions& o) {
    o.delayByte = true;
    o.delayByteValue = 0;
  });
  std::vector<uint8_t> bytes(6, 0xFF);
  bytes[5] = 0x7E;
  LoadImage(bench().flashImage(), bytes);
  ASSERT_TRUE(bench().ProgramFlash());
  ClearTrace();
  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");
  const auto host = HostBytes();
  EXPECT_EQ(Count(host, {0x35, 0x20, 0x00}), 6) << "addresses 0 to 5, then no more";
  EXPECT_TRUE(Contains(host, {0x35, 0x20, 0x00, 0x05}));
}

// The board goes silent in the middle of a read: the transfer's "Connection error" and the
// operation's own text in one box.
TEST_F(SerialMemory, At89LinkFailureIsReportedOnce) {
  sim::BoardOptions options{.part = "AT89S2051"};
  options.faults.silentAfter = 200;
  StartBoard(options, "AT89S2051");
  EXPECT_FALSE(bench().ReadFlash());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{FormatMessage(2143, "Error reading Flash: Connection error",
                                                                   LookupMessage(2002))}));
  // The failed read ends on its error and how far it came, not on a checksum.
  EXPECT_EQ(ui.statusTexts().back().rfind("Flash read: ERROR (", 0), 0u) << ui.statusTexts().back();
}

// The same for an AT25: no box from the transfer, only the operation's.
TEST_F(SerialMemory, At25LinkFailureIsReportedOnce) {
  sim::BoardOptions options{.part = "AT25128"};
  options.faults.silentAfter = 200;
  StartBoard(options, "AT25128");
  EXPECT_FALSE(bench().ReadEeprom());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{FormatMessage(2143, "Error reading Eeprom", LookupMessage(2002))}));
  EXPECT_NE(ui.statusTexts().back().find(" - Warning: incorrect disconnection"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// AT25

std::vector<uint8_t> At25Command(uint8_t opcode) { return {kSelect, kWrite, opcode, kRelease}; }

std::vector<uint8_t> At25Page(int offset, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> wire = At25Command(0x06);
  for (uint8_t b : {kSelect, kWrite, uint8_t{0x02}, kWrite, static_cast<uint8_t>(offset >> 8), kWrite,
                    static_cast<uint8_t>(offset)}) {
    wire.push_back(b);
  }
  for (uint8_t b : bytes) {
    wire.push_back(kWrite);
    wire.push_back(b);
  }
  wire.push_back(kRelease);
  const auto disable = At25Command(0x04);
  wire.insert(wire.end(), disable.begin(), disable.end());
  return wire;
}

// 100 bytes on 64-byte pages: 64 and 36, each between write enable and write disable, then the
// board leaves programming mode (and disconnecting leaves it once more).
TEST_F(SerialMemory, At25HundredBytes) {
  StartBoard({.part = "AT25128"}, "AT25128");
  const auto bytes = RandomBytes(100, 24);
  LoadImage(bench().eepromImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(ui.statusTexts().back(), "Eeprom program: Done (100 bytes programmed)");
  EXPECT_EQ(ui.progressTexts().back(), "Program / Programming Eeprom");
  const std::vector<uint8_t> expected =
      Concat({{kSelect, kRelease},
              At25Page(0, {bytes.begin(), bytes.begin() + 64}),
              At25Page(64, {bytes.begin() + 64, bytes.end()}),
              {kLeave, kLeave, '#'}});
  EXPECT_TRUE(Contains(HostBytes(), expected));

  ASSERT_TRUE(bench().VerifyEeprom());
  EXPECT_EQ(ui.statusTexts().back(), "Eeprom verify: OK (100 bytes verified)");
  EXPECT_EQ(ui.progressTexts().back(), "Verify / Verifying Eeprom");

}

// An image longer than the part is written and verified up to the part's size; the rest is
// marked as not done and is no difference.
TEST_F(SerialMemory, At25ImageLongerThanThePart) {
  StartBoard({.part = "AT25DF021"}, "AT25DF021");
  const int size = DeviceAt(FindByName("AT25DF021")).eepromSize;
  const auto bytes = RandomBytes(static_cast<size_t>(size) + 10, 25);
  LoadImage(bench().eepromImage(), bytes);
  ui.Answer(BoxAnswer::Ok);
  ASSERT_TRUE(bench().ProgramEeprom());
  EXPECT_EQ(ui.statusTexts().back(), FormatMessage(1055, size));
  // The 10 bytes beyond the part cannot be verified: verify fails and names them.
  int first = size;
  while (bytes[static_cast<size_t>(first)] == 0xFF) ++first;
  int last = static_cast<int>(bytes.size()) - 1;
  while (bytes[static_cast<size_t>(last)] == 0xFF) --last;
  EXPECT_FALSE(bench().VerifyEeprom());
  EXPECT_EQ(ui.statusTexts().back(), FormatMessage(2007, first, last, size));
  const auto marks = Marks(bench().eepromImage());
  EXPECT_EQ(marks[static_cast<size_t>(size) - 1], ImageMark::Programmed);
  EXPECT_EQ(marks[static_cast<size_t>(size)], ImageMark::Invalid);
  const auto memory = ChipMemory();
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), bytes.begin()));

  // The read goes page by page, one byte an exchange.
  ClearTrace();
  ASSERT_TRUE(bench().ReadEeprom());
  EXPECT_EQ(ui.statusTexts()[ui.statusTexts().size() - 2], "Read Eeprom: OK");
  const auto data = bench().eepromImage().data();
  ASSERT_EQ(data.size(), static_cast<size_t>(size));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin()));
  const auto host = HostBytes();
  EXPECT_TRUE(Contains(host, {kSelect, kRelease, kSelect, kWrite, 0x03, kWrite, 0x00, kWrite, 0x00, kRead, kRead}));
  EXPECT_TRUE(Contains(host, {kRead, kRelease, kSelect, kWrite, 0x03, kWrite, 0x01, kWrite, 0x00, kRead}))
      << "the page at 0x100";
  EXPECT_EQ(Count(host, {kSelect, kWrite, 0x03, kWrite}), size / 256);
}

// ---------------------------------------------------------------------------------------------
// AT26

TEST_F(SerialMemory, At26RoundTrip) {
  StartBoard({.part = "AT26F021"}, "AT26F021");
  const auto bytes = RandomBytes(1300, 26);
  LoadImage(bench().flashImage(), bytes);
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: Done (1300 bytes programmed)");
  auto host = HostBytes();
  // Six pages, the last one padded: 0x104 bytes a block, the program opcode and the address.
  EXPECT_EQ(Count(host, {'0', 0x01, 0x04, 0x02}), 6);
  EXPECT_TRUE(Contains(host, {'0', 0x01, 0x04, 0x02, 0x00, 0x05, 0x00}));
  std::vector<uint8_t> lastPage = {bytes.begin() + 0x500, bytes.end()};
  lastPage.insert(lastPage.end(), 256 - 20, 0xFF);
  EXPECT_TRUE(Contains(host, lastPage));
  auto memory = ChipMemory();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin()));
  EXPECT_EQ(memory[1300], 0xFF);

  ClearTrace();
  ASSERT_TRUE(bench().VerifyFlash());
  EXPECT_EQ(ui.statusTexts().back(), "Flash verify: OK (1300 bytes verified)");
  // One fast read from 0, cut into 512, 512 and 276 bytes.
  host = HostBytes();
  EXPECT_TRUE(Contains(host, {'0', 0x00, 0x05, 0x0B, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Count(host, {'1', 0x02, 0x00}), 2);
  EXPECT_EQ(Count(host, {'1', 0x01, 0x14}), 1);
  EXPECT_EQ(ui.progressTexts().back(), "Read / Reading Flash") << "the verify shows the read's texts";

  ASSERT_TRUE(bench().ReadFlash());
  const auto data = bench().flashImage().data();
  ASSERT_EQ(data.size(), 0x40000u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin()));

  EXPECT_FALSE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is not empty");

  ui.Clear();
  ClearTrace();
  ASSERT_TRUE(bench().ChipErase());
  EXPECT_EQ(ui.statusTexts().back(), "Device erased");
  EXPECT_EQ(bench().outcome().erase, EraseResult::ErasedUnconfirmed) << "an AT26 erase is not one the others go on from";
  host = HostBytes();
  EXPECT_TRUE(Contains(host, {kRelease, kSelect, kWrite, 0x01, kWrite, 0x00}));
  EXPECT_TRUE(Contains(host, {kRelease, kSelect, kWrite, 0xC7}));
  const auto trace = Trace();
  const auto erase = TimesOf(trace, {kWrite, 0xC7});
  ASSERT_FALSE(erase.empty());
  double releaseAfter = 0;
  for (double t : TimesOf(trace, {kRelease})) {
    if (t > erase.front()) {
      releaseAfter = t;
      break;
    }
  }
  EXPECT_GE(releaseAfter - erase.front(), 10.0) << "ten seconds for the chip erase";

  memory = ChipMemory();
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0xFF; }));

  ASSERT_TRUE(bench().BlankCheck());
  EXPECT_EQ(ui.statusTexts().back(), "Blank check: Flash is blank");
}

// A chip still busy (as after an erase) ignores the write enable sent before the status polls;
// a page that needed more than ten polls is written once more, the last page too.
TEST_F(SerialMemory, At26PageWrittenAgainAfterALongBusySpell) {
  struct Case {
    size_t size;
    int programCommands;
  };
  for (const Case c : {Case{100, 2}, Case{300, 3}}) {
    SCOPED_TRACE(c.size);
    StartBoard({.part = "AT26F021"}, "AT26F021");
    const auto bytes = RandomBytes(c.size, 28);
    LoadImage(bench().flashImage(), bytes);
    board->Inspect([](sim::BoardModel& m) {
      dynamic_cast<sim::At26Target&>(m.target()).StayBusy(20, std::chrono::seconds(10));
      return 0;
    });
    ClearTrace();
    ASSERT_TRUE(bench().ProgramFlash());
    const auto host = HostBytes();
    EXPECT_EQ(Count(host, {'0', 0x01, 0x04, 0x02}), c.programCommands);
    EXPECT_EQ(Count(host, {'0', 0x01, 0x04, 0x02, 0x00, 0x00, 0x00}), 2) << "page 0 twice";
    const auto memory = ChipMemory();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin()));
    board->Stop();
  }
}

// The status byte never arrives: the program does not wait for it for ever, it fails and the
// operation reports (the transfer itself shows nothing).
TEST_F(SerialMemory, At26StatusByteThatNeverComes) {
  // Where the first status byte of a good run lies in the board's output.
  StartBoard({.part = "AT26F021"}, "AT26F021");
  LoadImage(bench().flashImage(), RandomBytes(10, 29));
  ASSERT_TRUE(bench().ProgramFlash());
  long boardBytes = 0;
  long statusByte = -1;
  std::vector<uint8_t> recent;
  for (const TraceLine& line : Trace()) {
    if (line.fromHost) {
      recent.insert(recent.end(), line.bytes.begin(), line.bytes.end());
      continue;
    }
    const std::vector<uint8_t> read = {'6', 0x05, '7'};
    if (statusByte < 0 && recent.size() >= 3 && std::equal(read.begin(), read.end(), recent.end() - 3)) {
      statusByte = boardBytes;
    }
    boardBytes += static_cast<long>(line.bytes.size());
  }
  ASSERT_GE(statusByte, 0);
  board->Stop();

  sim::BoardOptions options{.part = "AT26F021"};
  options.faults.loseByte = statusByte;
  ui.Clear();
  StartBoard(options, "AT26F021");
  LoadImage(bench().flashImage(), RandomBytes(10, 29));
  EXPECT_FALSE(bench().ProgramFlash());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{FormatMessage(2143, "Error programming Flash", LookupMessage(2002))}));
  EXPECT_EQ(ui.statusTexts().back(), "Flash program: ERROR");
}

// The signature check before programming reads the JEDEC identification of an AT26: its own
// part programs without a question.
TEST_F(SerialMemory, At26CheckSignReadsTheIdentification) {
  StartBoard({.part = "AT26F021"}, "AT26F021");
  SetOptions([](ProjectOptions& o) { o.checkSign = true; });
  LoadImage(bench().flashImage(), RandomBytes(10, 27));
  ClearTrace();
  ASSERT_TRUE(bench().ProgramFlash());
  EXPECT_TRUE(ui.scriptUsedUp());
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_TRUE(Contains(HostBytes(), {kSelect, kWrite, 0x9F}));
  EXPECT_FALSE(Contains(HostBytes(), {0x35, 0x30, 0x00}));

  ui.Clear();
  EXPECT_TRUE(bench().ReadSignatureCommand());
  const auto& sig = DeviceAt(FindByName("AT26F021")).signature;
  EXPECT_EQ(ui.statusTexts().back(), FormatMessage(1061, sig[0], sig[1], sig[2], "AT26F021"));
}

}  // namespace
}  // namespace torvu::testing
