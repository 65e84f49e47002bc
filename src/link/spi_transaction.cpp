/*
 * Runs every transaction step through one path: each command's bytes go out in one write, then
 * TakeAnswer pauses, reads one byte and judges it against the frame's Answer, clearing the shared
 * `m_ok` on a failure. Because Command and Expect do nothing once `m_ok` is false, a routine can
 * call Open, Write, Read and Close in order without checking each step. Transact runs exactly that
 * sequence.
 */
#include "link/spi_transaction.h"

namespace torvu::spi {

namespace {

// Keeps the low eight bits, e.g. the length bytes of 300 become 0x01 and 0x2C.
uint8_t Byte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// The answer to a command that went out (`sent`) or did not.
int TakeAnswer(SerialLink& link, bool sent, Answer answer, int waitMs, bool& ok) {
  // An unsent command that may not be read is neither paused nor read; it fails only under Came
  // and Cr, and the other judges return -1 as no failure.
  if (!sent && !answer.readUnsent) {
    if (answer.judge == Judge::Came || answer.judge == Judge::Cr) ok = false;
    return -1;
  }
  link.Pause(waitMs);
  const int reply = link.ReceiveByte();
  switch (answer.judge) {
    case Judge::None:
    // A missing byte under EndsReads is no failure here; Read stops its loop instead.
    case Judge::EndsReads: break;
    case Judge::Came:
    case Judge::CameIfSent:
      if (reply < 0) ok = false;
      break;
    case Judge::Cr:
      if (reply != board::kCr) ok = false;
      break;
  }
  return reply;
}

}  // namespace

int Ask(SerialLink& link, std::span<const uint8_t> bytes, Answer answer, int waitMs, bool& ok) {
  const bool sent = link.SendBlock(bytes.data(), bytes.size());
  return TakeAnswer(link, sent, answer, waitMs, ok);
}

int Transaction::Command(std::initializer_list<uint8_t> bytes, Answer answer, int waitMs) {
  // After a failure nothing is sent and -1 is returned.
  if (!m_ok) return -1;
  m_lastAnswer = Ask(m_link, bytes, answer, waitMs, m_ok);
  return m_lastAnswer;
}

bool Transaction::Open() {
  Command({m_frame.select}, m_frame.selectAnswer, m_frame.selectWaitMs);
  return m_ok;
}

bool Transaction::Write(std::span<const uint8_t> bytes) {
  if (m_frame.blockWrite) {
    const std::span<const uint8_t> pieces[1] = {bytes};
    return WritePieces(pieces);
  }
  for (uint8_t b : bytes) {
    Command({board::kSpiWrite, b}, m_frame.writeAnswer, m_frame.writeWaitMs);
    if (!m_ok) break;
  }
  return m_ok;
}

bool Transaction::WritePieces(std::span<const std::span<const uint8_t>> pieces) {
  if (!m_ok) return false;
  std::size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  // The header counts all pieces together, e.g. a 4-byte command plus 256 data bytes gives 260,
  // sent as 0x01 0x04.
  std::vector<uint8_t> first = {board::kSpiWriteBlock, Byte(static_cast<int>(total >> 8)), Byte(static_cast<int>(total))};
  bool sent = true;
  bool isFirst = true;
  for (const auto& piece : pieces) {
    if (isFirst) {
      first.insert(first.end(), piece.begin(), piece.end());
      // SendBlock is called before `&& sent`, so a failed send does not stop later pieces; only
      // the answer judging sees it.
      sent = m_link.SendBlock(first.data(), first.size()) && sent;
      isFirst = false;
    } else if (!piece.empty()) {
      sent = m_link.SendBlock(piece.data(), piece.size()) && sent;
    }
  }
  m_lastAnswer = TakeAnswer(m_link, sent, m_frame.writeAnswer, m_frame.writeWaitMs, m_ok);
  return m_ok;
}

std::vector<int> Transaction::Read(int count) {
  std::vector<int> bytes(static_cast<std::size_t>(count), -1);
  for (int& value : bytes) {
    if (!m_ok || m_readsEnded) break;
    value = Command({board::kSpiRead}, m_frame.readAnswer, m_frame.readWaitMs);
    // Ended reads leave the rest at -1 while the transaction stays ok.
    if (value < 0 && m_frame.readAnswer.judge == Judge::EndsReads) m_readsEnded = true;
  }
  return bytes;
}

const uint8_t* Transaction::RequestBlock(int count, std::size_t& got) {
  got = 0;
  const uint8_t request[3] = {board::kSpiReadBlock, Byte(count >> 8), Byte(count)};
  // The send result is not checked; the number of bytes received decides.
  m_link.SendBlock(request, sizeof request);
  const uint8_t* bytes = m_link.ReceiveUpTo(static_cast<std::size_t>(count), got);
  if (bytes == nullptr) got = 0;
  return bytes;
}

bool Transaction::Expect(uint8_t value) {
  if (!m_ok) return false;
  m_lastAnswer = m_link.ReceiveByte();
  if (m_lastAnswer != value) m_ok = false;
  return m_ok;
}

bool Transaction::Close() {
  Command({m_frame.release}, m_frame.releaseAnswer, m_frame.releaseWaitMs);
  // Clearing this lets a later Open and Read on the same object read again.
  m_readsEnded = false;
  return m_ok;
}

std::optional<std::vector<int>> Transact(SerialLink& link, const Frame& frame, std::span<const uint8_t> write,
                                         int readCount) {
  Transaction t(link, frame);
  t.Open();
  t.Write(write);
  std::vector<int> bytes = t.Read(readCount);
  // After a failed step Close sends no release either, since Command returns early.
  t.Close();
  if (!t.ok()) return std::nullopt;
  return bytes;
}

}  // namespace torvu::spi
