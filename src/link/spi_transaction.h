// One way to talk to a serial memory through the board's raw SPI commands: a transaction
// selects the chip, writes bytes to it, reads bytes from it and releases it. Every routine of
// the AT25, AT26 and AT45 (link/parts/) is written on it.
//
// Each step is one board command: its bytes go out in one write, then the board's answer is
// read. How an answer is taken (read at all when the command did not go out, what it must be)
// and which waits fall between a command and its answer differ from routine to routine, and
// the chip and the board rely on them; a routine names them once in a `Frame`. A step that
// fails ends the transaction: every later step does nothing and `ok()` stays false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "link/board_protocol.h"
#include "link/serial_link.h"

namespace torvu::spi {

// What the board's answer to a command must be.
enum class Judge : uint8_t {
  None,        // anything or nothing: the answer is read and not judged
  Came,        // it must come; its value tells nothing
  Cr,          // it must be CR
  CameIfSent,  // it must come when the command went out; a command that did not go out is no failure
  EndsReads,   // reads only: a byte that does not come ends the reads, not the transaction
};

struct Answer {
  // Read the answer also when the command did not go out (a jammed adapter that later
  // delivers); otherwise a command that did not go out fails unless nothing is judged.
  bool readUnsent = true;
  Judge judge = Judge::Cr;
};

inline constexpr Answer kCr{true, Judge::Cr};               // whatever the send gave, CR
inline constexpr Answer kCame{true, Judge::Came};           // whatever the send gave, one byte
inline constexpr Answer kAny{true, Judge::None};            // whatever the send gave, not judged
inline constexpr Answer kEndsReads{true, Judge::EndsReads};  // a missing byte ends the reads
inline constexpr Answer kSentCr{false, Judge::Cr};          // sent, then CR
inline constexpr Answer kSent{false, Judge::Came};          // sent, then one byte
inline constexpr Answer kSentAny{false, Judge::None};       // when sent, one byte, not judged
inline constexpr Answer kSentIfAny{false, Judge::CameIfSent};

// How one routine's commands go through the board.
struct Frame {
  uint8_t select = board::kSpiSelect;
  uint8_t release = board::kSpiRelease;
  Answer selectAnswer = kCr;
  Answer writeAnswer = kCr;
  Answer readAnswer = kEndsReads;
  Answer releaseAnswer = kCr;
  // The bytes written as one write-block command; otherwise one write command a byte.
  bool blockWrite = false;
  // Waits between a command going out and its answer being read, in ms.
  int selectWaitMs = 0;
  int writeWaitMs = 0;
  int readWaitMs = 0;
  int releaseWaitMs = 0;
};

// One board command and its answer: 0..255, or -1 when none was read. `ok` becomes false when
// the answer fails its judge.
int Ask(SerialLink& link, std::span<const uint8_t> bytes, Answer answer, int waitMs, bool& ok);
inline int Ask(SerialLink& link, std::initializer_list<uint8_t> bytes, Answer answer, int waitMs, bool& ok) {
  return Ask(link, std::span<const uint8_t>(bytes.begin(), bytes.size()), answer, waitMs, ok);
}

class Transaction {
 public:
  Transaction(SerialLink& link, const Frame& frame) : m_link(link), m_frame(frame) {}

  // Selects the chip.
  bool Open();
  // Writes the bytes: one write-block command, or one write command a byte.
  bool Write(std::span<const uint8_t> bytes);
  bool Write(std::initializer_list<uint8_t> bytes) { return Write(std::span<const uint8_t>(bytes.begin(), bytes.size())); }
  // One write-block command whose bytes go out in several writes: the command and the first
  // piece in one, then each further piece in one of its own.
  bool WritePieces(std::span<const std::span<const uint8_t>> pieces);
  // Reads `count` bytes with one read command each: each 0..255, or -1 where none came.
  std::vector<int> Read(int count);
  // Reads `count` bytes (1 to 65535) with the board's read-block command and hands each to
  // `take(index, value)` in order; the board closes the block with CR. A byte that does not
  // come ends the block (the later ones are not handed on) and the missing CR the transaction.
  template <typename Take>
  bool ReadBlock(int count, Take take) {
    if (!m_ok) return false;
    std::size_t got = 0;
    const uint8_t* bytes = RequestBlock(count, got);
    for (std::size_t i = 0; i < got; ++i) take(static_cast<int>(i), bytes[i]);
    return Expect(board::kCr);
  }
  // Releases the chip.
  bool Close();
  // One more answer the board gives after a command, which must be `value`.
  bool Expect(uint8_t value);

  bool ok() const { return m_ok; }
  // The last answer read: 0..255, or -1.
  int lastAnswer() const { return m_lastAnswer; }

 private:
  const uint8_t* RequestBlock(int count, std::size_t& got);
  int Command(std::initializer_list<uint8_t> bytes, Answer answer, int waitMs);

  SerialLink& m_link;
  const Frame m_frame;
  bool m_ok = true;
  bool m_readsEnded = false;
  int m_lastAnswer = -1;
};

// A whole transaction: select, write, read `readCount` bytes one by one, release. The bytes
// read (-1 where one did not come), or nothing when a step failed.
std::optional<std::vector<int>> Transact(SerialLink& link, const Frame& frame, std::span<const uint8_t> write,
                                         int readCount);
inline std::optional<std::vector<int>> Transact(SerialLink& link, const Frame& frame,
                                                std::initializer_list<uint8_t> write, int readCount) {
  return Transact(link, frame, std::span<const uint8_t>(write.begin(), write.size()), readCount);
}

}  // namespace torvu::spi
