// The programmer board's firmware and loader: it takes the host's bytes one at a time and
// answers them, keeps the link parameters, the running byte address and the faults, and
// drives the target part. No timing and no serial I/O here: the transport owns both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/board_options.h"
#include "sim/target.h"

namespace torvu::sim {

class BoardModel {
 public:
  BoardModel(const BoardOptions& options, std::unique_ptr<Target> target);

  // One byte from the host; the board's answer (possibly nothing) is appended to `out`.
  void Receive(uint8_t byte, std::vector<uint8_t>& out);

  // A host opened the port (after one closed it).
  void HostSessionStarted();

  // The supply goes off and on: the board starts over at 19200 baud with no command half
  // received, and the part in the socket is powered up afresh. The board's loader takes
  // control and answers its few commands until a Hello starts the firmware (a board without
  // firmware stays in its loader).
  void PowerCycle();

  // The rate the board listens and speaks at.
  int baudRate() const;

  // The part, also while it is out of the socket (tests look at its memories).
  Target& target() { return *m_target; }
  // Takes the part out of the socket or puts it back. An empty socket answers every
  // instruction and read with 0xFF (the line floats high) and takes no write.
  void SetPartPresent(bool present);
  bool partPresent() const { return m_partPresent; }
  uint32_t runningAddress() const { return m_address; }
  bool firmwareRunning() const { return m_firmware && !m_inLoader; }
  bool inLoader() const { return m_inLoader; }
  bool uploading() const { return m_state == State::Upload; }
  // The bytes the loader received in the last upload, in the order they came.
  const std::vector<uint8_t>& uploadedImage() const { return m_image; }
  // The notes a trace shows beside the bytes (speed switches, uploads); taken and cleared.
  std::vector<std::string> TakeNotes();

 private:
  enum class State { Command, Arguments, BlockData, Upload };

  void StartCommand(uint8_t command, std::vector<uint8_t>& out);
  void Execute(std::vector<uint8_t>& out);
  void LoaderCommand(uint8_t command, std::vector<uint8_t>& out);
  void UploadByte(uint8_t byte, std::vector<uint8_t>& out);
  void Emit(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);
  void Emit(std::vector<uint8_t>& out, uint8_t byte) { Emit(out, std::vector<uint8_t>{byte}); }
  // The five serial-number bytes and CR, answered by the firmware and by the loader alike.
  void EmitSerial(std::vector<uint8_t>& out);

  // What the board's commands reach: the part, or the empty socket.
  Target& Socket();

  BoardOptions m_options;
  std::unique_ptr<Target> m_target;
  std::unique_ptr<Target> m_emptySocket;
  bool m_partPresent;
  bool m_firmware;  // the board holds firmware that runs
  bool m_inLoader;  // the loader, not the firmware, answers
  bool m_hung = false;  // after a failed upload that left the board speechless
  std::string m_version;
  std::string m_versionText;

  State m_state = State::Command;
  uint8_t m_command = 0;
  std::size_t m_needed = 0;
  std::vector<uint8_t> m_args;

  int m_speedCode = 0;
  uint8_t m_sckCode = 0;
  uint8_t m_polling = 0;
  uint8_t m_algorithm = 0;
  uint8_t m_byteDelay = 0;
  uint32_t m_address = 0;
  std::vector<uint8_t> m_spiWrites;  // the bytes of single SpiWrite commands since the last select
  bool m_dataFlashSelected = false;  // the last select was a DataFlash select

  bool m_garbagePending = true;
  long m_hostBytes = 0;
  long m_boardBytes = 0;
  long m_writeBlocks = 0;
  std::vector<uint8_t> m_image;
  std::vector<std::string> m_notes;
};

}  // namespace torvu::sim
