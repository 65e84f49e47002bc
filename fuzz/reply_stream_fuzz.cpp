// The host's side of the board protocol fed any reply stream: a whole operation (connection,
// transfer, disconnection) runs through the real SerialLink and the operation units on a
// transport whose board answers with the fuzzer's bytes and whose clock only moves when the
// host waits, so every time-out costs nothing.
//
// Input: byte 0 chooses the command, byte 1 the part, byte 2 the speed, the answer to every
// question and whether the project checks the signature; the rest is what the board sends.
// The board's bytes come in pieces whose length the stream itself gives (one length byte,
// then that many bytes), so replies split and merge as they do on a real line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "fuzz_ui.h"
#include "link/link_transport.h"
#include "operations/workbench.h"

namespace {

using torvu::PortState;

class ScriptedBoard : public torvu::LinkTransport {
 public:
  ScriptedBoard(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  int Open(const std::string&, int) override {
    m_open = true;
    return 0;
  }
  void Close() override { m_open = false; }

  long Read(uint8_t* data, std::size_t count) override {
    if (m_piece == 0) NextPiece();
    const size_t n = std::min({count, m_piece, m_size - m_pos});
    std::copy(m_data + m_pos, m_data + m_pos + n, data);
    m_pos += n;
    m_piece -= n;
    return static_cast<long>(n);
  }
  long Write(const uint8_t*, std::size_t count) override {
    m_written += count;
    return static_cast<long>(count);
  }
  PortState Wait(bool forOutput, int milliseconds) override {
    if (forOutput || m_pos < m_size) return PortState::Ready;
    m_now += static_cast<int64_t>(milliseconds) * 1000;
    return PortState::Quiet;
  }
  std::size_t OutputQueued() override { return 0; }
  int64_t NowMicroseconds() override { return m_now; }
  void Sleep(int64_t microseconds) override { m_now += std::max<int64_t>(0, microseconds); }

  int64_t now() const { return m_now; }

 private:
  void NextPiece() {
    if (m_pos >= m_size) return;
    m_piece = static_cast<size_t>(m_data[m_pos++]) + 1;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  size_t m_piece = 0;
  size_t m_written = 0;
  int64_t m_now = 0;
  bool m_open = false;
};

// Parts small enough that a whole read stays quick: their Flash holds at most 64 KiB.
std::vector<int> SmallParts() {
  std::vector<int> parts;
  for (int i = 0; i < torvu::kDeviceCount; ++i) {
    const torvu::DeviceRecord& part = torvu::DeviceAt(i);
    if (part.flashSize <= 0x10000 && part.eepromSize <= 0x10000) parts.push_back(i);
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::vector<int> parts = SmallParts();
  const uint8_t command = data[0];
  const int part = parts[data[1] % parts.size()];
  const uint8_t options = data[2];

  torvu::fuzz::FuzzUserInterface ui((options & 0x04) != 0);
  torvu::SettingsStore settings("/nonexistent/torvu-fuzz/torvu.ini");
  auto board = std::make_unique<ScriptedBoard>(data + 3, size - 3);
  ScriptedBoard& scripted = *board;
  torvu::Workbench bench(ui, settings, std::move(board));
  bench.SetPortPath("/dev/fuzz");
  bench.board().com = 1;
  bench.board().highSpeed = options & 0x03;
  bench.ChooseDevice(part);
  torvu::ProjectOptions project = bench.project().options();
  project.checkSign = (options & 0x08) != 0;
  project.polling = (options & 0x10) != 0;
  bench.project().SetOptions(project);

  // Images to program and verify: a few bytes that are not erased, at the start of each memory.
  const torvu::DeviceRecord& device = torvu::DeviceAt(part);
  for (torvu::MemoryImage* image : {&bench.flashImage(), &bench.eepromImage()}) {
    const int memory = image->isEeprom() ? device.eepromSize : device.flashSize;
    if (memory <= 0) continue;
    image->PrepareForRead(std::min(memory, 64));
    for (size_t i = 0; i < image->MutableData().size(); ++i) image->MutableData()[i] = static_cast<uint8_t>(i * 7);
  }

  switch (command % 13) {
    case 0: bench.ProgramFlash(); break;
    case 1: bench.ReadFlash(); break;
    case 2: bench.VerifyFlash(); break;
    case 3: bench.ProgramEeprom(); break;
    case 4: bench.ReadEeprom(); break;
    case 5: bench.VerifyEeprom(); break;
    case 6: bench.ChipErase(); break;
    case 7: bench.BlankCheck(); break;
    case 8: bench.ReadSignatureCommand(); break;
    case 9: bench.SignatureButton(); break;
    case 10: bench.ReadCalibration(); break;
    case 11: bench.ShowBoardInfo(); break;
    case 12: bench.SearchBoard(); break;
  }

  // Whatever the board said, the operation has closed the port and its images are whole.
  FUZZ_CHECK(!bench.link().connected());
  for (const torvu::MemoryImage* image : {&bench.flashImage(), &bench.eepromImage()}) {
    FUZZ_CHECK(image->data().size() == image->marks().size());
    FUZZ_CHECK(!image->busy());
  }
  // No wait the protocol or the project makes may run away: a whole command on a part this
  // small ends within minutes of the board's clock, however the board answers.
  FUZZ_CHECK(scripted.now() < int64_t{30} * 60 * 1000 * 1000);
  return 0;
}
