// A virtual programmer board on a pseudo-terminal. The transport loop serves one host at a
// time for as long as the board runs: a host may open and close the slave side any number
// of times (connect, speed switch, disconnect, reconnect), and the board keeps its state
// across them as a real board does. Bytes the board sent that no host read are dropped
// when the host closes, as a real port drops them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board_model.h"
#include "sim/board_options.h"

namespace torvu::sim {

class VirtualBoard {
 public:
  explicit VirtualBoard(BoardOptions options);
  ~VirtualBoard();
  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;

  // Makes the target, opens the pseudo-terminal (and the symlink, the trace) and starts
  // serving on a thread of its own. False with a reason.
  bool Start(std::string& error);
  // Stops serving, closes the pseudo-terminal and removes the symlink. Safe to repeat.
  void Stop();

  // Switches the board's supply off and on while it serves (the host's port stays open).
  void PowerCycle();

  // Takes the part out of the socket, or puts it back.
  void TogglePart();

  // The slave side's device path, for the host to open.
  const std::string& path() const { return m_path; }

  // Runs `f` on the board model while the transport is held still (tests look inside).
  template <typename F>
  auto Inspect(F&& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(*m_board);
  }

 private:
  void Serve();
  void HandleInput(const uint8_t* data, std::size_t count);
  // Line faults: one unasked byte; the adapter unplugged.
  void Chatter();
  void HangUp();
  void SendToHost(const std::vector<uint8_t>& bytes, int baud);
  int HostBaudRate() const;
  void Trace(const char* what, int baud, const uint8_t* data, std::size_t count);
  void Trace(const char* what, int baud, const uint8_t* data, std::size_t count,
             std::chrono::steady_clock::time_point when);
  void TraceNote(const std::string& note);

  BoardOptions m_options;
  std::unique_ptr<BoardModel> m_board;
  std::mutex m_mutex;
  int m_master = -1;
  int m_wake[2] = {-1, -1};
  std::string m_path;
  std::thread m_thread;
  std::FILE* m_trace = nullptr;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_rxFree;  // pacing: when the incoming line is free
  std::chrono::steady_clock::time_point m_txFree;  // pacing: when the outgoing line is free
  bool m_hostOpen = false;
  bool m_linked = false;
  long m_lineBytes = 0;        // host bytes the adapter passed on since the board started
  bool m_stalled = false;      // the adapter takes no bytes from the host
  bool m_stallDone = false;    // the stall happens once
  std::size_t m_chatterIndex = 0;
};

}  // namespace torvu::sim
