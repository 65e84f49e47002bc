/*
 * Implements the BoardTest fixture. Each test starts a simulated board that writes its trace to a
 * file in the fixture's temporary folder, then builds a Workbench on the board's port with the
 * chosen part. The Board* readers look into the simulated part through the board's Inspect call
 * and pick the family by dynamic type; a family without that memory or register gives an empty
 * vector or 0xFF. Trace parses the trace file into timed, per-sender lines of bytes, and HostBytes
 * joins the host's lines in order. StartBoard must run before bench(), SetOptions or any Board*
 * reader, and TearDown expects the Workbench to have closed its link.
 */
#include "board_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/messages.h"
#include "sim/at25_target.h"
#include "sim/at26_target.h"
#include "sim/at45_target.h"
#include "sim/at89s_target.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"

namespace torvu::testing {

namespace fs = std::filesystem;

void BoardTest::SetUp() {
  // The trace file sits in this fixture's own folder, so Trace and ClearTrace see only this test's
  // board.
  m_trace = (dir / "trace.txt").string();
  settings = std::make_unique<SettingsStore>(dir / "torvu.ini");
  // The tests compare against the English message texts.
  SetRussian(false);
}

void BoardTest::TearDown() {
  // m_bench is null when StartBoard never ran or failed before creating it. The Workbench is
  // destroyed before the board is stopped.
  if (m_bench) {
    EXPECT_FALSE(m_bench->link().connected()) << "the link is left open";
  }
  m_bench.reset();
  if (board) board->Stop();
  board.reset();
}

void BoardTest::StartBoard(sim::BoardOptions options, const std::string& devicePart) {
  // This overrides any trace path the caller set, so the file read by Trace is always the
  // fixture's.
  options.trace = m_trace;
  board = std::make_unique<sim::VirtualBoard>(options);
  std::string error;
  // A fatal assertion here returns only from this helper, not from the calling test.
  ASSERT_TRUE(board->Start(error)) << error;
  // When a test loops, it calls board->Stop() before calling again. Replacing m_bench destroys the
  // previous Workbench.
  m_bench = std::make_unique<Workbench>(ui, *settings);
  m_bench->SetPortPath(board->path());
  // An unknown part name gives a negative index, which the next assertion reports along with the
  // name.
  const int index = FindByName(devicePart);
  ASSERT_GE(index, 0) << devicePart;
  m_bench->ChooseDevice(index);
}

std::vector<uint8_t> BoardTest::BoardFlash() {
  // The order of the casts decides the family. An AT25 has no Flash here, so it gives an empty
  // vector, which ChipMemory relies on.
  return board->Inspect([](sim::BoardModel& m) -> std::vector<uint8_t> {
    sim::Target* t = &m.target();
    if (auto* avr = dynamic_cast<sim::AvrTarget*>(t)) return avr->flash();
    if (auto* at89 = dynamic_cast<sim::At89sTarget*>(t)) return at89->flash();
    if (auto* at26 = dynamic_cast<sim::At26Target*>(t)) return at26->memory();
    if (auto* at45 = dynamic_cast<sim::At45Target*>(t)) return at45->memory();
    return {};
  });
}

std::vector<uint8_t> BoardTest::BoardEeprom() {
  return board->Inspect([](sim::BoardModel& m) -> std::vector<uint8_t> {
    sim::Target* t = &m.target();
    if (auto* avr = dynamic_cast<sim::AvrTarget*>(t)) return avr->eeprom();
    if (auto* at89 = dynamic_cast<sim::At89sTarget*>(t)) return at89->eeprom();
    if (auto* at25 = dynamic_cast<sim::At25Target*>(t)) return at25->memory();
    return {};
  });
}

std::vector<uint8_t> BoardTest::ChipMemory() {
  std::vector<uint8_t> flash = BoardFlash();
  // A serial EEPROM gives empty Flash, so for an AT25 this returns at25->memory() from
  // BoardEeprom.
  return flash.empty() ? BoardEeprom() : flash;
}

uint8_t BoardTest::BoardLock() {
  return board->Inspect([](sim::BoardModel& m) -> uint8_t {
    sim::Target* t = &m.target();
    if (auto* avr = dynamic_cast<sim::AvrTarget*>(t)) return avr->lockByte();
    if (auto* at89 = dynamic_cast<sim::At89sTarget*>(t)) return at89->lockBits();
    return 0xFF;
  });
}

uint8_t BoardTest::BoardFuseByte(int group) {
  return board->Inspect([group](sim::BoardModel& m) -> uint8_t {
    sim::Target* t = &m.target();
    // group indexes fuses() directly, with no bounds check, so the caller must keep it within the
    // part's fuse bytes.
    if (auto* avr = dynamic_cast<sim::AvrTarget*>(t)) return avr->fuses()[static_cast<std::size_t>(group)];
    // The AT89S has one fuse byte, so any group other than 0 yields 0xFF.
    if (auto* at89 = dynamic_cast<sim::At89sTarget*>(t)) return group == 0 ? at89->fuseByte() : 0xFF;
    return 0xFF;
  });
}

uint8_t BoardTest::BoardStatus() {
  return board->Inspect([](sim::BoardModel& m) -> uint8_t {
    sim::Target* t = &m.target();
    if (auto* at25 = dynamic_cast<sim::At25Target*>(t)) return at25->status();
    if (auto* at26 = dynamic_cast<sim::At26Target*>(t)) return at26->status();
    if (auto* at45 = dynamic_cast<sim::At45Target*>(t)) return at45->status();
    return 0xFF;
  });
}

std::vector<TraceLine> BoardTest::Trace() {
  std::vector<TraceLine> lines;
  std::ifstream in(m_trace);
  for (std::string line; std::getline(in, line);) {
    // A trace cleared under the board's feet starts with the zeros of the truncated part.
    line.erase(0, line.find_first_not_of('\0'));
    std::istringstream fields(line);
    std::string time, baud, who;
    fields >> time >> baud >> who;
    // Skips notes and any line whose third field is neither sender or whose speed field contains a
    // non-digit. For example, "0.125 19200 host 23 00" becomes time 0.125, fromHost true, baud
    // 19200 and bytes {0x23, 0x00}.
    if ((who != "host" && who != "board") || baud.find_first_not_of("0123456789") != std::string::npos) continue;
    TraceLine entry{std::stod(time), who == "host", std::stoi(baud), {}};
    // Every remaining field is parsed as one hexadecimal byte.
    for (std::string hex; fields >> hex;) entry.bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
    lines.push_back(std::move(entry));
  }
  return lines;
}

std::vector<uint8_t> BoardTest::HostBytes() {
  std::vector<uint8_t> bytes;
  for (const TraceLine& line : Trace()) {
    // Board lines are dropped, and the host lines are concatenated, so a needle may span two
    // lines.
    if (line.fromHost) bytes.insert(bytes.end(), line.bytes.begin(), line.bytes.end());
  }
  return bytes;
}

// Truncates the file while the board may still be writing to it; Trace strips the leading zeros
// this can leave.
void BoardTest::ClearTrace() { std::ofstream(m_trace, std::ios::trunc); }

void BoardTest::LoadImage(MemoryImage& image, const std::vector<uint8_t>& bytes) {
  // Flash and EEPROM images get different file names, so loading both in one test does not
  // overwrite either file.
  const fs::path file = dir / (image.isEeprom() ? "image.eep.bin" : "image.bin");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(image.LoadImage(file.string()));
  ASSERT_EQ(image.fileName(), file.string());
}

void BoardTest::SetOptions(const std::function<void(ProjectOptions&)>& change) {
  // Copies the whole option set, lets the caller edit the copy, and writes it back in one call.
  ProjectOptions options = m_bench->project().options();
  change(options);
  m_bench->project().SetOptions(options);
}

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return Count(haystack, needle) > 0;
}

int Count(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  int count = 0;
  // An empty needle counts zero, so Contains with an empty needle is false.
  if (needle.empty() || haystack.size() < needle.size()) return 0;
  // Overlapping matches count separately: needle {AA, AA} in {AA, AA, AA} counts 2.
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<std::ptrdiff_t>(i))) ++count;
  }
  return count;
}

bool HasText(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
  // output.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace torvu::testing
