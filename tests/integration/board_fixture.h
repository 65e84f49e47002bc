// A virtual board on a pseudo-terminal and a Workbench talking to it through the real serial
// link, with a scripted user interface that records every text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "operations/workbench.h"
#include "scripted_ui.h"
#include "sim/board_options.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"

namespace torvu::testing {

// One line of the board's trace: who sent it, at which speed, and the bytes.
struct TraceLine {
  double time;  // seconds
  bool fromHost;
  int baud;
  std::vector<uint8_t> bytes;
};

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a board with these options (the trace goes to a file of the fixture) and points
  // the Workbench at it. `devicePart` is the part chosen in the Workbench.
  void StartBoard(sim::BoardOptions options, const std::string& devicePart = "ATmega8/8A");
  Workbench& bench() { return *m_bench; }

  // What the part in the board holds, for every family: Flash (AVR, AT89S, AT26; an AT45's
  // pages one after the other in the page size in effect), EEPROM (AVR, AT89S8253, an AT25's
  // memory), the lock byte (AVR; AT89S: LB1 to LB3 in bits 0 to 2), fuse byte `group` (AVR
  // low/high/extended; AT89S8253: its one fuse byte), and the status register of a serial
  // memory. What a family does not have is empty or 0xFF.
  std::vector<uint8_t> BoardFlash();
  std::vector<uint8_t> BoardEeprom();
  // The memory of a serial memory or DataFlash, or the Flash of any other part, as the host
  // addresses it.
  std::vector<uint8_t> ChipMemory();
  uint8_t BoardLock();
  uint8_t BoardFuseByte(int group = 0);
  uint8_t BoardStatus();

  // Every byte the host sent, in order, and the trace as read so far.
  std::vector<uint8_t> HostBytes();
  std::vector<TraceLine> Trace();
  // The host bytes from the start of the last connection on (after the last "host opened").
  void ClearTrace();

  // Loads bytes into an image as if from a file (marks Loaded).
  void LoadImage(MemoryImage& image, const std::vector<uint8_t>& bytes);

  void SetOptions(const std::function<void(ProjectOptions&)>& change);

  ScriptedUserInterface ui;
  TempFolder folder{"torvu-bench"};
  const std::filesystem::path& dir = folder.path();
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<sim::VirtualBoard> board;

 private:
  std::unique_ptr<Workbench> m_bench;
  std::string m_trace;
};

// True when `needle` occurs in `haystack`.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle);
// How often `needle` occurs.
int Count(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle);
bool HasText(const std::vector<std::string>& texts, const std::string& text);

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed);

}  // namespace torvu::testing
