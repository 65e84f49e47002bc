// torvu-cli: the operations of TORVU without a window.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "operations/keep_through_erase.h"
#include "cli/json_lines.h"
#include "cli/console.h"

namespace {

// The whole help text: --help and -h print it to standard output with status 0, and a run without
// a command prints it to standard error with status 2.
constexpr const char* kUsage =
    "usage: torvu-cli [OPTIONS] COMMAND [ARGS]\n"
    "\n"
    "options:\n"
    "  --port P          COM<n> (through the settings' port table) or a device path;\n"
    "                    default: the stored port. Given more than once (or with --board\n"
    "                    more than once), the command runs on every board at once: lines\n"
    "                    carry the port, a summary ends the run, status 0 only when every\n"
    "                    board succeeded; read-flash/read-eeprom write FILE-<port>.ext\n"
    "  --speed S         0, 1 or 2: 19200, 115200 or 921600 baud; default: the stored speed\n"
    "  --board SERIAL    the board with this serial number (ten hexadecimal digits, as\n"
    "                    board-info shows them), wherever it is plugged in\n"
    "  --device NAME     the part as the device list names it, e.g. ATmega8/8A\n"
    "  --project FILE    load this project first (its files, part and options)\n"
    "  --lang en|ru      language of every text printed; default: the stored language\n"
    "  --yes, --no       the answer to every question; without them a question is asked at\n"
    "                    the terminal, or answered No when standard input is no terminal\n"
    "  --keep-eeprom     erase, program-* and autoprogram keep the part's EEPROM: through the\n"
    "                    erase by EESAVE where the part has it (restored afterwards), else\n"
    "                    read before and written back after; the EEPROM is not programmed\n"
    "  --keep-ranges R   the same for ranges: eeprom:0x00-0x0F,flash:0x1F00-0x1FFF (a\n"
    "                    program-* command writes them as the part holds them)\n"
    "  --only-if-different  autoprogram reads the part first: a part that holds the Flash\n"
    "                    image (and the fuses) is not erased or written; of the EEPROM only\n"
    "                    the bytes that differ are written\n"
    "  --backup-before-erase DIR\n"
    "                    before every chip erase (erase, autoprogram, restore) back the part\n"
    "                    up into DIR as PART_BOARDSERIAL_TIME.zip; the erase starts only when\n"
    "                    the backup is written and read back; of these backups the newest\n"
    "                    [Backup] Keep (default 10) stay. Default: the settings' [Backup]\n"
    "                    BeforeErase (empty: no backup)\n"
    "\n"
    "commands:\n"
    "  program-flash [FILE]   load FILE (or the project's Flash file), program the Flash\n"
    "  verify-flash [FILE]    load FILE (or the project's Flash file), verify the Flash\n"
    "                         FILE: Intel HEX, binary (.bin), S-records (.srec .s19 .s28 .s37\n"
    "                         .mot) or an ELF file (.elf: its Flash, or its EEPROM bytes for the\n"
    "                         EEPROM commands); an ELF file built for another part is refused\n"
    "  read-flash FILE        read the Flash and save it (Intel HEX for .hex/.eep, S-records for\n"
    "                         the S-record names, else binary)\n"
    "  program-eeprom [FILE]  the same for the EEPROM\n"
    "  verify-eeprom [FILE]\n"
    "  read-eeprom FILE\n"
    "  power-of-2             switch an AT45 DataFlash to binary (\"power of 2\") pages; asks\n"
    "                         first, cannot be undone, takes effect after a power cycle\n"
    "  erase                  chip erase\n"
    "  backup FILE            read everything the part holds (memories, lock and fuse bits,\n"
    "                         calibration bytes, a DataFlash's page size) into FILE, a zip of\n"
    "                         Intel HEX files and manifest.ini; FILE appears only when every\n"
    "                         memory was read\n"
    "  restore FILE           check that the part in the socket is the backup's, erase it,\n"
    "                         program and verify every memory, then write the lock and fuse\n"
    "                         bits (a dangerous combination only with --yes)\n"
    "  blank-check            check that the Flash is erased\n"
    "  signature              read the signature and name the part\n"
    "  calibration            read the oscillator calibration bytes\n"
    "  board-info             the board's firmware version and serial number\n"
    "  search                 look for the board on COM1 to COM8\n"
    "  recover                bring back a board an interrupted run left at 115200 or 921600\n"
    "                         baud: it leaves programming mode and returns to 19200 baud\n"
    "  fuses-read             read the lock mode, fuse and boot lock bits and list each bit\n"
    "  fuses-program [BITS]   program the lock mode, fuse and boot lock bits: the project's\n"
    "                         (LockMode, Fuse0..31, BootLock0..15), changed by BITS; a\n"
    "                         dangerous fuse combination is written only with --yes\n"
    "  fuses-verify [BITS]    compare the part's bits with the project's, changed by BITS\n"
    "  fuses-set NAME=VALUE.. read the part's bits, change only these and write them back\n"
    "                         (nothing when nothing changes), then verify: a bit (EESAVE=0)\n"
    "                         or a field of bits, highest first (CKSEL=0100, SUT=10)\n"
    "    --from FILE.elf      take the lock mode, fuse and boot lock bits from the fuse and\n"
    "                         lock bytes of a compiler's ELF file first (BITS still apply)\n"
    "    BITS: --lock-mode N         0 none, 1 LB1, 2 LB1+LB2, 3 LB1+LB2+LB3 (AT89S only)\n"
    "          --fuse NAME=0|1       0 programmed, 1 unprogrammed (as the bit reads in the part)\n"
    "          --boot-lock NAME=0|1  the same for a boot lock bit, e.g. BLB01=0\n"
    "  update-firmware [--reduced]\n"
    "                         load the firmware the program carries into the board through\n"
    "                         its loader (switch the board off and on first); --reduced: the\n"
    "                         slower transfer; the settings question takes --yes or --no\n"
    "  autoprogram [ARGS]     the project's Auto-program sequence (needs --project); status 0\n"
    "                         only when every part ends with an \"Autoprogram: DONE\" text\n"
    "    --parts N            program N parts, asking on standard input before each next one\n"
    "    --repeat             program part after part until q or the end of standard input\n"
    "                         (on several boards: a round programs a part on every board,\n"
    "                         then one prompt; a board whose part failed leaves the rounds)\n"
    "    --save-serial        write the image back to its file after every counted serial\n"
    "                         number (AutoIncrement/AutoIncrementFlash), so the next run\n"
    "                         goes on from the next number\n"
    "    --no-save-serial     the next run starts at the file's number again; one of the two\n"
    "                         is required when the project counts a serial number\n"
    "    --scan TEXT          with --store: what a scanner read for the part (an order, a\n"
    "                         board label), kept in the scan column of its log record\n"
    "  station-pin [--clear]  the PIN that guards leaving the window's production station:\n"
    "                         read from standard input, kept only as a salted hash in the\n"
    "                         settings ([Station] Pin); --clear removes it\n"
    "    --units NAME         (with --store) each part takes the next unused row of the unit\n"
    "                         list NAME with its serial numbers: its fields are written into\n"
    "                         the images; used after DONE, spoiled when the part failed once\n"
    "                         programming began, returned to the list when it failed before;\n"
    "                         a list that has run out refuses the part before the board is\n"
    "                         touched\n"
    "    --units-warn N       a warning when fewer than N unused rows remain\n"
    "    --keep-serial        (with --store) a part in repair keeps the serial number it\n"
    "                         holds at each counted memory's place (read before the erase):\n"
    "                         nothing is reserved and the log's kept column says so; an\n"
    "                         erased place (all FF) gets a new number, bytes that are no\n"
    "                         number of the format refuse the part before it is erased\n"
    "    --keep-unit          (with --units) the same for the unit data: a part that holds a\n"
    "                         row's bytes keeps them (a row used or spoiled before), the\n"
    "                         record names the row; the project keys KeepSerialFlash,\n"
    "                         KeepSerial and KeepUnit do the same\n"
    "  ports                  COM1 to COM16: the device each stands for (settings section\n"
    "                         [Ports], key COM<n>), whether it is there, its by-id name\n"
    "  convert [--eeprom] IN OUT\n"
    "                         load IN as Flash > Load does (EEPROM > Load with --eeprom), write\n"
    "                         OUT: HEX for .hex/.eep, S-records for .srec/.s19/.s28/.s37/.mot,\n"
    "                         else binary\n"
    "  devices [--verbose]    the supported parts, one a line, in list order\n"
    "  devices --fuses NAME   the lock and fuse bit model of a part\n"
    "\n"
    "  boards                 every board this host reaches (the port table's ports and\n"
    "                         /dev/serial/by-id): port, firmware version, serial number\n"
    "  log [--csv|--json] [--since TIME] [--serial N]\n"
    "                         the production log of --store: one record per part\n"
    "  units import FILE --list NAME --map COLUMN=MEMORY:ADDRESS:ENCODING ...\n"
    "                         load a CSV file (a header row, one row a unit) into the unit\n"
    "                         list NAME of --store: each mapped column's cell, encoded, goes\n"
    "                         to ADDRESS (0x1F00 or 7936) of MEMORY (flash or eeprom);\n"
    "                         ENCODING: hex, hexN (N bytes), text, textN (N bytes, padded\n"
    "                         with 00), mac (aa:bb:cc:dd:ee:ff), numN (a decimal number as\n"
    "                         N big-endian bytes), bcdN (as N packed BCD bytes); a bad cell\n"
    "                         names its line and column and nothing is imported\n"
    "  units import FILE.hex --list NAME --sqtp MEMORY\n"
    "                         a per-unit Intel HEX file: every data record is one unit's\n"
    "                         bytes at its address\n"
    "  units status NAME [--json]\n"
    "                         the list's rows: unused, reserved, used, spoiled (a row a killed\n"
    "                         station held counts as spoiled), and how often failed parts\n"
    "                         returned one\n"
    "  units export NAME --csv|--json\n"
    "                         every row: state, part, station, port, time, serial number, log\n"
    "                         record, fields (--json: one object a row)\n"
    "  verify-unit --serial N (with --store and --project)\n"
    "                         read the chip and say whether it holds exactly what the log\n"
    "                         record of that serial number says it got: the project's images\n"
    "                         with the record's serial and unit bytes must give the record's\n"
    "                         SHA-256, and the chip must hold them byte for byte\n"
    "  serve [--listen HOST:PORT] [--ascii PORT] [--token-file FILE] [--units NAME\n"
    "        [--units-warn N]]\n"
    "                         this station as a service until Ctrl-C: HTTP with JSON and the\n"
    "                         dashboard on --listen (default 127.0.0.1:8080, loopback only),\n"
    "                         the line dialect on --ascii PORT; the boards of --port/--board\n"
    "                         (or every board found), the project of --project, the store of\n"
    "                         --store, each part taking a row of the unit list NAME as\n"
    "                         autoprogram does. Off loopback every request needs the token of\n"
    "                         FILE, a file only its owner may read\n"
    "\n"
    "production:\n"
    "  --store URL           sqlite:PATH or postgresql://...: serial numbers come from the\n"
    "                        store's counter and every part is logged (autoprogram)\n"
    "  --serial-counter NAME the store's counter; default: the project file's name; with\n"
    "                        log: that counter's records only\n"
    "  --station NAME        this station in the log; default: the host name\n"
    "  --json                every event as one JSON object a line on standard output\n"
    "\n"
    "Status texts go to standard output, message boxes to standard error.\n"
    "Ctrl-C (or SIGTERM, SIGHUP) cancels the operation as the Cancel button does: the board\n"
    "leaves programming mode and returns to 19200 baud; a second Ctrl-C ends at once.\n"
    "Exit status: 0 success, 1 failed, cancelled or refused, 2 usage error.\n";

// Takes the value of an option that needs one.
bool TakeValue(const std::vector<std::string>& args, size_t& i, std::string& value) {
  // An option given as the last argument has no value. Otherwise `i` is advanced past the value,
  // so the parsing loop does not see the value as an argument of its own, even when it starts with
  // "--".
  if (i + 1 >= args.size()) return false;
  value = args[++i];
  return true;
}

// Declared ahead because the worker lambda in RunSeveral calls Run, which is defined after it.
int Run(const torvu::BoardSink& sink, const torvu::GlobalOptions& options, const std::string& command,
        std::vector<std::string> rest);

// A command on several boards: the --port ports and the ports of the --board boards, one
// worker each.
int RunSeveral(const torvu::GlobalOptions& options, const std::string& command, const std::vector<std::string>& rest) {
  // Only board commands (device, fuse and autoprogram) can run on several boards at once; every
  // other command is refused with a usage error before any port is looked up.
  if (!torvu::IsDeviceCommand(command) && !torvu::IsFuseCommand(command) && command != "autoprogram") {
    return torvu::UsageError("'" + command + "' runs on one board: give one --port or --board");
  }
  // The ports are the --port values in the order given, followed by the port of each --board
  // serial. A serial that FindBoardPort cannot place ends the run with status 1 rather than with a
  // usage error.
  std::vector<std::string> ports = options.ports;
  for (const std::string& board : options.boards) {
    const std::optional<std::string> path = torvu::FindBoardPort(board);
    if (!path) return 1;
    ports.push_back(*path);
  }
  // Each port is compared with every earlier one as text. For example, --port /dev/ttyUSB0
  // together with a --board whose serial resolves to /dev/ttyUSB0 is a usage error, so no board
  // gets two workers.
  for (size_t i = 0; i < ports.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ports[i] == ports[j]) return torvu::UsageError("the port " + ports[i] + " is given twice");
    }
  }
  // The lambda adapts Run, which takes its arguments by value, to the worker signature. Each call
  // receives the sink and the options that RunOnSeveralBoards passes to that board.
  return torvu::RunOnSeveralBoards(options, ports, command, rest,
                                   [](const torvu::BoardSink& sink, const torvu::GlobalOptions& one, const std::string& c,
                                      const std::vector<std::string>& a) { return Run(sink, one, c, a); });
}

// Runs `command`, its text going to `sink`: its exit status.
int Run(const torvu::BoardSink& sink, const torvu::GlobalOptions& options, const std::string& command,
        std::vector<std::string> rest) {
  // Commands that do not talk to a board through `sink`, or that handle their own boards, are
  // dispatched first. Each returns its own exit status.
  if (command == "log") return torvu::RunLogCommand(options, rest);
  if (command == "units") return torvu::RunUnitsCommand(options, rest);
  if (command == "verify-unit") return torvu::RunVerifyUnitCommand(sink, options, rest);
  if (command == "serve") return torvu::RunServeCommand(options, rest);
  if (command == "boards") return torvu::RunBoardsCommand(options, rest);
  if (command == "devices") return torvu::RunDevicesCommand(options, rest);
  if (command == "ports") return torvu::RunPortsCommand(options, rest);
  if (command == "station-pin") return torvu::RunStationPinCommand(rest);
  // RunConvertCommand sees only its own arguments, so the global --yes/--no and --json are put
  // back in front of them. Because --json is inserted last, it comes first, e.g. "--json --yes IN
  // OUT".
  if (command == "convert") {
    if (options.answer) rest.insert(rest.begin(), *options.answer ? "--yes" : "--no");
    if (options.json) rest.insert(rest.begin(), "--json");
    return torvu::RunConvertCommand(rest);
  }
  // Fuse commands are checked before the general device commands, and autoprogram is handled
  // between them, so each name reaches exactly one handler.
  if (torvu::IsFuseCommand(command)) return torvu::RunFuseCommand(sink, options, command, rest);
  if (command == "autoprogram") return torvu::RunAutoProgramCommand(sink, options, rest);
  if (torvu::IsDeviceCommand(command)) return torvu::RunDeviceCommand(sink, options, command, rest);
  // Anything left is an unknown command, reported through the sink so that a multi-board run can
  // tag it with its port.
  return torvu::UsageError(sink, "unknown command '" + command + "' (see 'torvu-cli --help')");
}

}  // namespace

int main(int argc, char** argv) {
  // The argument list is taken from ProgramArguments, not read from argv directly.
  const std::vector<std::string> all = torvu::ProgramArguments(argc, argv);
  torvu::GlobalOptions options;
  std::string command;
  std::vector<std::string> rest;

  // Global options are recognised anywhere, before or after the command. The first argument that
  // is not a global option becomes the command, and everything after it goes to `rest`, so `log
  // --json` sets the global --json while `log --csv` passes --csv on to the log command.
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& arg = all[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The options that take a value. A missing value is a usage error, and each value is checked
    // here only as far as its branch below does.
    if (arg == "--port" || arg == "--speed" || arg == "--device" || arg == "--project" || arg == "--lang" ||
        arg == "--store" || arg == "--station" || arg == "--serial-counter" || arg == "--board" || arg == "--keep-ranges" ||
        arg == "--backup-before-erase") {
      if (!TakeValue(all, i, value)) return torvu::UsageError("option " + arg + " needs a value");
      // A repeated --board keeps the last serial in options.board and every serial in
      // options.boards. The count of boards decides later whether the command runs on several
      // boards.
      if (arg == "--board") {
        if (!torvu::ParseBoardSerial(value)) {
          return torvu::UsageError("--board takes the board's ten hexadecimal digits, e.g. \"12 34 56 78 9A\", not '" + value + "'");
        }
        options.board = value;
        options.boards.push_back(value);
      } else if (arg == "--backup-before-erase") {
        // An empty folder name would make the backup directory meaningless, so it is refused here
        // instead of being treated as no backup.
        if (value.empty()) return torvu::UsageError("--backup-before-erase needs a folder");
        options.backupBeforeErase = value;
      } else if (arg == "--store") {
        options.store = value;
      } else if (arg == "--station") {
        if (value.empty()) return torvu::UsageError("--station needs a name");
        options.station = value;
      } else if (arg == "--serial-counter") {
        if (value.empty()) return torvu::UsageError("--serial-counter needs a name");
        options.serialCounter = value;
      } else if (arg == "--port") {
        // As with --board, the last --port is the single port and options.ports collects all of
        // them.
        options.port = value;
        options.ports.push_back(value);
      } else if (arg == "--speed") {
        // Only the literal texts 0, 1 and 2 pass, so atoi never sees text such as "1x" or "01".
        if (value != "0" && value != "1" && value != "2") return torvu::UsageError("--speed takes 0, 1 or 2");
        options.speed = std::atoi(value.c_str());
      } else if (arg == "--device") {
        options.device = value;
      } else if (arg == "--keep-ranges") {
        std::vector<torvu::KeepRange> ranges;
        // The ranges are parsed here only so that a bad value fails before any board is touched.
        // Only the original text is stored, and `ranges` is discarded.
        if (const auto problem = torvu::ParseKeepRanges(value, ranges)) return torvu::UsageError("--keep-ranges: " + *problem);
        options.keepRanges = value;
      } else if (arg == "--project") {
        options.project = value;
      } else if (value == "en" || value == "ru") {
        options.russian = value == "ru";
      } else {
        return torvu::UsageError("--lang takes en or ru");
      }
      continue;
    }
    if (arg == "--yes" || arg == "--no") {
      // Given several times, the last of --yes and --no decides the answer.
      options.answer = arg == "--yes";
      continue;
    }
    if (arg == "--json") {
      options.json = true;
      continue;
    }
    if (arg == "--keep-eeprom" || arg == "--only-if-different") {
      (arg == "--keep-eeprom" ? options.keepEeprom : options.onlyIfDifferent) = true;
      continue;
    }
    if (command.empty()) {
      // An unknown option before the command is a usage error. After the command, an argument
      // starting with "--" is left for the command to accept or refuse.
      if (arg.rfind("--", 0) == 0) return torvu::UsageError("unknown option '" + arg + "'");
      command = arg;
    } else {
      rest.push_back(arg);
    }
  }

  // A run with only global options has nothing to do, so the usage goes to standard error with the
  // usage-error status 2.
  if (command.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The production options change nothing for another command: given there, they would let a
  // person believe the part was counted or logged.
  if (command != "autoprogram" && command != "log" && command != "units" && command != "verify-unit" &&
      command != "serve") {
    // The structured bindings pair each production option's presence with its name, so the first
    // one given is named in the error.
    for (const auto& [given, name] : {std::pair{options.store.has_value(), "--store"},
                                      std::pair{options.serialCounter.has_value(), "--serial-counter"},
                                      std::pair{options.station.has_value(), "--station"}}) {
      if (given) return torvu::UsageError(std::string(name) + " is for 'autoprogram', 'serve' and 'log' only");
    }
  }
  // units works on the store but takes neither a counter nor a station name, so only --store is
  // allowed with it.
  if (command == "units" && (options.serialCounter || options.station)) {
    return torvu::UsageError(std::string(options.serialCounter ? "--serial-counter" : "--station") + " is for 'autoprogram' and 'log' only");
  }
  // verify-unit and log read records and do not write them, so a station name would have nothing
  // to label.
  if (command == "verify-unit" && options.station) return torvu::UsageError("--station is for 'autoprogram' only");
  if (command == "log" && options.station) return torvu::UsageError("--station is for 'autoprogram' only");
  // Benchmarks set TORVU_LINK_STATS to a file that receives the prescribed waits of the run.
  if (const char* stats = std::getenv("TORVU_LINK_STATS"); stats != nullptr) options.linkStats = stats;
  // More than one port and board together, e.g. one --port and one --board, counts as several.
  // Exactly one, or none, runs on the single or stored port with an empty sink.
  int status = 0;
  // serve runs its boards itself.
  if (options.ports.size() + options.boards.size() > 1 && command != "serve") {
    status = RunSeveral(options, command, rest);
  } else {
    status = Run(torvu::BoardSink{}, options, command, rest);
  }
  // In JSON mode every command that gets past argument parsing ends with a "result" line carrying
  // its exit status, usage errors from Run included. Parsing errors return earlier and write no
  // result line.
  if (options.json) torvu::JsonObject("result").Add("command", command).Add("exit", status).Write(stdout);
  return status;
}
