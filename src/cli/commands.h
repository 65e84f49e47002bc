// The commands of torvu-cli. Each returns the process exit status: 0 success, 1 the operation
// failed, was cancelled or refused, 2 a usage error.
#pragma once

#include <array>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/streams.h"

namespace torvu {

// Options that come before (or among) the command's own arguments.
struct GlobalOptions {
  std::optional<std::string> port;  // "COM<n>" or a device path
  std::optional<int> speed;         // 0, 1, 2
  std::optional<std::string> device;
  std::optional<std::string> project;
  std::optional<bool> russian;
  std::optional<bool> answer;  // --yes / --no
  bool json = false;           // --json: events as JSON lines on standard output
  std::optional<std::string> store;          // --store URL: the production store
  std::optional<std::string> station;        // --station NAME: default the host name
  std::optional<std::string> board;          // --board SERIAL: the port of the board with this serial number
  std::vector<std::string> ports;            // every --port, in order: several run at once
  std::vector<std::string> boards;           // every --board, in order
  std::optional<std::string> serialCounter;  // --serial-counter NAME: default the project file's name
  // What a chip erase keeps and whether only what differs is written: the project's options
  // for this run (a project file is not changed by them).
  bool keepEeprom = false;
  std::optional<std::string> keepRanges;
  bool onlyIfDifferent = false;
  std::optional<std::string> backupBeforeErase;  // --backup-before-erase DIR: default the settings' [Backup]
  // Benchmarks: a file that receives the prescribed waits of the run (the environment's
  // TORVU_LINK_STATS); empty for none.
  std::string linkStats;
};

// boards: every board this host reaches (the port table's ports and /dev/serial/by-id), with
// its firmware version and serial number.
int RunBoardsCommand(const GlobalOptions& options, const std::vector<std::string>& args);
// The five serial-number bytes of "12 34 56 78 9A" (blanks, ':' and '-' allowed); nothing for
// another text.
std::optional<std::array<uint8_t, 5>> ParseBoardSerial(const std::string& text);
// The path of the port whose board answers with the serial number `serial` (as --board takes
// it); nothing after one line on `err` that names the ports asked.
std::optional<std::string> FindBoardPort(const std::string& serial, std::FILE* err = stderr);

// A command on one board, as main runs it, its text going to `sink`.
using BoardCommand =
    std::function<int(const BoardSink&, const GlobalOptions&, const std::string&, const std::vector<std::string>&)>;
// Runs `command` on every port at once as a station (operations/station.h): one worker a
// board, each with a sink of its own; a summary at the end. 0 only when every board succeeded.
int RunOnSeveralBoards(const GlobalOptions& options, const std::vector<std::string>& ports, const std::string& command,
                       const std::vector<std::string>& args, const BoardCommand& run);

// The device paths of every board this host reaches, as `boards` finds them.
std::vector<std::string> FoundBoardPaths();

// serve [--listen HOST:PORT] [--ascii PORT] [--token-file FILE]: this station as a service
// (HTTP with JSON, the dashboard, the line dialect) until a signal ends it.
int RunServeCommand(const GlobalOptions& options, const std::vector<std::string>& args);

// log [--csv | --json] [--since TIME] [--serial N]: the production log of --store.
int RunLogCommand(const GlobalOptions& options, const std::vector<std::string>& args);

namespace production {
struct LogRecord;
}
// One production log record as the JSON line of the event "record", to `sink`.
void WriteJsonRecord(const production::LogRecord& record, const BoardSink& sink = {});

// units import FILE --list NAME (--map COLUMN=MEMORY:ADDRESS:ENCODING ... | --sqtp MEMORY),
// units status NAME, units export NAME --csv: the unit lists of --store.
int RunUnitsCommand(const GlobalOptions& options, const std::vector<std::string>& args);

// verify-unit --serial N: reads the chip and holds it against its production log record.
int RunVerifyUnitCommand(const BoardSink& sink, const GlobalOptions& options, const std::vector<std::string>& args);

// devices [--verbose | --fuses NAME]
int RunDevicesCommand(const GlobalOptions& options, const std::vector<std::string>& args);

// convert [--yes | --no] IN OUT
int RunConvertCommand(const std::vector<std::string>& args);

// ports: COM1 to COM16, the device each stands for, whether it is there, its by-id name.
int RunPortsCommand(const GlobalOptions& options, const std::vector<std::string>& args);

// station-pin [--clear]: the PIN that guards leaving the window's station, read from standard
// input and kept as a salted hash in the settings; --clear removes it.
int RunStationPinCommand(const std::vector<std::string>& args);

// The commands that talk to the board; false from `known` when `command` is not one of them.
bool IsDeviceCommand(const std::string& command);
int RunDeviceCommand(const BoardSink& sink, const GlobalOptions& options, const std::string& command,
                     const std::vector<std::string>& args);

// fuses-read, fuses-program and fuses-verify with their options.
bool IsFuseCommand(const std::string& command);
int RunFuseCommand(const BoardSink& sink, const GlobalOptions& options, const std::string& command,
                   const std::vector<std::string>& args);
// autoprogram [--parts N | --repeat] [--save-serial | --no-save-serial]
int RunAutoProgramCommand(const BoardSink& sink, const GlobalOptions& options, const std::vector<std::string>& args);

class Workbench;
// Sets up a Workbench from the stored settings and the global options (language, project,
// part, port, speed), its text going to `sink` (on a station: the board's Workbench), and runs
// `run` on it: its status, or 2 for a usage error. With options.linkStats, the prescribed
// waits of the run are added to that file.
int WithBench(const BoardSink& sink, const GlobalOptions& options, const std::function<int(Workbench&)>& run,
              bool normalSpeed = true);

// A FIFO or a device given as an image (or project) file is refused before anything waits on
// it: opening a FIFO waits for a writer for ever, a device may never end. True after one line
// on `err` that says so.
bool RefuseSpecialFile(std::FILE* err, const std::string& path);

class MemoryImage;
// A ".hex" or ".eep" file that did not parse as Intel HEX (a cut download, garbage, a wrong
// checksum not accepted) is refused: true after one line on `err` that names the file, the
// reason and `consequence` ("nothing was written").
bool RefuseNonHex(std::FILE* err, const MemoryImage& image, const char* consequence);

// A usage error: one line on standard error, or on the board's error stream; status 2.
int UsageError(const std::string& reason);
int UsageError(const BoardSink& sink, const std::string& reason);

}  // namespace torvu
