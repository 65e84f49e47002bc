// The commands that talk to the programmer board, over the same Workbench as the window.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/ini_file.h"
#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "app/system_files.h"
#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/streams.h"
#include "cli/interrupts.h"
#include "devices/device_catalogue.h"
#include "images/hex_file.h"
#include "images/image_files.h"
#include "images/memory_image.h"
#include "operations/command_rules.h"
#include "operations/from_file.h"
#include "operations/station.h"
#include "operations/workbench.h"

namespace torvu {

namespace {

struct DeviceCommand {
  // How many file arguments: 0 none, 1 optional, 2 required.
  enum class File { None, Optional, Required } file;
  std::function<bool(const BoardSink&, Workbench&, const std::string& file)> run;
  // The main window's command this one is; its enable rule is applied before the board is
  // touched. None: always offered.
  std::optional<Command> rule = std::nullopt;
};

// Loads FILE (when given) into an image as Flash > Load does and shows the length and
// checksum as the window's status line does. Then refuses, before the board is touched, what
// would put garbage into the part: a ".hex" or ".eep" file that did not parse as Intel HEX (a
// cut download, a renamed binary; the window shows such bytes in its pane, a script sees
// nothing), an ELF file built for another part, and an image that holds no byte.
bool LoadInto(const BoardSink& sink, const Workbench& bench, MemoryImage& image, const std::string& file) {
  if (!file.empty()) {
    if (RefuseSpecialFile(sink.err, file)) return false;
    if (!image.LoadImage(file) || image.fileName() != file) return false;
    image.ShowImageStatus();
  }
  const std::string& name = image.fileName();
  if (RefuseNonHex(sink.err, image, "nothing was sent to the board")) return false;
  // An ELF file built for another part than the chosen one.
  if (const std::optional<std::string> other = FileForOtherPart(image, bench.device())) {
    std::fprintf(sink.err, "error: %s; nothing was sent to the board\n", other->c_str());
    return false;
  }
  if (!image.HasData()) {
    if (IsUnspecified(name)) {
      std::fprintf(sink.err, "error: no %s file given; nothing was sent to the board\n",
                   image.isEeprom() ? "EEPROM" : "Flash");
    } else {
      std::fprintf(sink.err, "error: '%s' holds no data; nothing was sent to the board\n", name.c_str());
    }
    return false;
  }
  return true;
}

bool SaveImageTo(Workbench& bench, MemoryImage& image, const std::string& file) {
  const ImageFileFormat format = FormatFromName(file).value_or(ImageFileFormat::Binary);
  return WriteImageFile(file, image.data(), bench.ui(), format);
}

const std::map<std::string, DeviceCommand>& Commands() {
  using File = DeviceCommand::File;
  static const std::map<std::string, DeviceCommand> commands = {
      {"program-flash", {File::Optional,
                         [](const BoardSink& s, Workbench& b, const std::string& f) { return LoadInto(s, b, b.flashImage(), f) && b.ProgramFlash(); },
                         Command::ProgramFlash}},
      {"verify-flash", {File::Optional,
                        [](const BoardSink& s, Workbench& b, const std::string& f) { return LoadInto(s, b, b.flashImage(), f) && b.VerifyFlash(); },
                        Command::VerifyFlash}},
      {"read-flash", {File::Required,
                      [](const BoardSink&, Workbench& b, const std::string& f) {
                        return b.ReadFlash() && SaveImageTo(b, b.flashImage(), f);
                      },
                      Command::ReadFlash}},
      {"program-eeprom",
       {File::Optional,
        [](const BoardSink& s, Workbench& b, const std::string& f) { return LoadInto(s, b, b.eepromImage(), f) && b.ProgramEeprom(); },
        Command::ProgramEeprom}},
      {"verify-eeprom",
       {File::Optional,
        [](const BoardSink& s, Workbench& b, const std::string& f) { return LoadInto(s, b, b.eepromImage(), f) && b.VerifyEeprom(); },
        Command::VerifyEeprom}},
      {"read-eeprom", {File::Required,
                       [](const BoardSink&, Workbench& b, const std::string& f) {
                         return b.ReadEeprom() && SaveImageTo(b, b.eepromImage(), f);
                       },
                       Command::ReadEeprom}},
      {"power-of-2", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.ProgramEeprom(); },
                      Command::PowerOf2}},
      {"erase", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.ChipErase(); }, Command::ChipErase}},
      {"blank-check",
       {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.BlankCheck(); }, Command::BlankCheck}},
      {"backup", {File::Required, [](const BoardSink&, Workbench& b, const std::string& f) { return b.Backup(f); }}},
      {"restore", {File::Required,
                   [](const BoardSink& s, Workbench& b, const std::string& f) {
                     return !RefuseSpecialFile(s.err, f) && b.Restore(f);
                   }}},
      {"signature", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.ReadSignatureCommand(); }}},
      {"calibration", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.ReadCalibration(); },
                       Command::ReadCalibration}},
      {"board-info", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.ShowBoardInfo(); }}},
      {"search", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.SearchBoard(); }}},
      {"recover", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.RecoverBoard(); }}},
      {"update-firmware", {File::None, [](const BoardSink&, Workbench& b, const std::string&) { return b.UpdateFirmware(); }}},
  };
  return commands;
}

}  // namespace

bool RefuseNonHex(std::FILE* err, const MemoryImage& image, const char* consequence) {
  const std::string& name = image.fileName();
  if (!image.HasData() || !HasHexName(name) || image.loadedAsHex()) return false;
  const std::string& why = image.hexProblem();
  std::fprintf(err, "error: '%s' is not a valid Intel HEX file%s; %s\n", name.c_str(),
               why.empty() ? "" : (" (" + why + ")").c_str(), consequence);
  return true;
}

bool RefuseSpecialFile(std::FILE* err, const std::string& path) {
  if (path.empty() || IsUnspecified(path)) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(path), error);
  if (error || std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)) return false;
  std::fprintf(err, "error: %s\n", FormatMessage(msg::kNotARegularFile, path).c_str());
  return true;
}

int UsageError(const std::string& reason) { return UsageError(BoardSink{}, reason); }

int UsageError(const BoardSink& sink, const std::string& reason) {
  std::fprintf(sink.err, "torvu-cli: %s\n", reason.c_str());
  return 2;
}

bool IsDeviceCommand(const std::string& command) { return Commands().count(command) != 0; }

int RunDeviceCommand(const BoardSink& sink, const GlobalOptions& options, const std::string& command,
                     const std::vector<std::string>& givenArgs) {
  const DeviceCommand& entry = Commands().at(command);
  // update-firmware --reduced: the slower of the two transfer speeds.
  std::vector<std::string> args;
  bool reducedSpeed = false;
  for (const std::string& arg : givenArgs) {
    if (command == "update-firmware" && arg == "--reduced") {
      reducedSpeed = true;
    } else {
      args.push_back(arg);
    }
  }
  const size_t maxFiles = entry.file == DeviceCommand::File::None ? 0 : 1;
  if (args.size() > maxFiles) return UsageError(sink, "too many arguments for '" + command + "'");
  if (entry.file == DeviceCommand::File::Required && args.empty()) {
    return UsageError(sink, "'" + command + "' needs a file name");
  }
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') return UsageError(sink, "unknown option '" + arg + "'");
  }
  // A read goes to a file that can be written; an ELF file is only read.
  if (entry.file == DeviceCommand::File::Required && FormatFromName(args[0]) == ImageFileFormat::Elf) {
    return UsageError(sink, "'" + args[0] + "': ELF files are read, never written; name a .hex, .eep, .srec or .bin file");
  }

  return WithBench(sink, options, [&](Workbench& bench) {
    // What the window would have disabled is refused before the board is touched.
    if (entry.rule) {
      if (const std::optional<std::string> refusal = CommandRefusal(*entry.rule, bench.device())) {
        std::fprintf(sink.err, "error: %s: %s\n", command.c_str(), refusal->c_str());
        return 1;
      }
    }

    const std::string file = args.empty() ? std::string() : args[0];
    return entry.run(sink, bench, file) ? 0 : 1;
  }, !reducedSpeed);
}

int WithBench(const BoardSink& sink, const GlobalOptions& options, const std::function<int(Workbench&)>& run,
              bool normalSpeed) {
  int deviceIndex = -1;
  if (options.device) {
    deviceIndex = FindByName(*options.device);
    if (deviceIndex < 0) return UsageError(sink, "unknown device '" + *options.device + "' (see 'torvu-cli devices')");
  }

  // The settings are read, never written, by the command line.
  SettingsStore settings(SettingsStore::DefaultPath());
  SetRussian(options.russian.value_or(settings.ReadRussian()));
  CliUserInterface ui(options.answer, sink.out, sink.err);
  ui.SetJson(options.json);
  ui.SetBoard(sink.board);
  ui.PresetNormalSpeed(normalSpeed);
  // On a station the board's Workbench is the station's, which its Cancel reaches.
  std::optional<Workbench> own;
  if (sink.station == nullptr) own.emplace(ui, settings);
  Workbench& bench = own ? *own : sink.station->OpenBench(ui, settings);
  struct Closer {
    StationBoard* board;
    ~Closer() {
      if (board != nullptr) board->CloseBench();
    }
  } closer{sink.station};

  if (options.project) {
    // Neither the project nor a file it names may be a FIFO: loading would wait for ever.
    if (RefuseSpecialFile(sink.err, *options.project)) return 1;
    IniFile named;
    if (named.Load(PathFromUtf8(*options.project))) {
      for (const char* key : {"Flash", "Eeprom"}) {
        if (RefuseSpecialFile(sink.err, named.GetString("Files", key, kUnspecified))) return 1;
      }
    }
  }
  if (options.project && !std::ifstream(PathFromUtf8(*options.project))) {
    return UsageError(sink, "cannot read project '" + *options.project + "'");
  }
  if (options.project && !bench.project().LoadProject(*options.project)) {
    return UsageError(sink, "cannot read project '" + *options.project + "'");
  }
  if (deviceIndex >= 0) bench.ChooseDevice(deviceIndex);
  if (options.keepEeprom || options.keepRanges || options.onlyIfDifferent) {
    ProjectOptions o = bench.project().options();
    o.keepEeprom = o.keepEeprom || options.keepEeprom;
    if (options.keepRanges) o.keepRanges = *options.keepRanges;
    o.onlyIfDifferent = o.onlyIfDifferent || options.onlyIfDifferent;
    bench.project().SetOptionsUnmarked(o);
  }
  if (options.board) {
    if (options.port) return UsageError(sink, "--board and --port exclude each other");
    const std::optional<std::string> path = FindBoardPort(*options.board, sink.err);
    if (!path) return 1;
    bench.SetPortPath(*path);
  }
  if (options.port) SetBoardPort(bench, *options.port);
  if (options.speed) bench.board().highSpeed = *options.speed;
  if (options.backupBeforeErase) bench.SetBackupBeforeErase(*options.backupBeforeErase, bench.context().backupsKept);

  if (sink.station != nullptr) sink.station->SetPart(bench.device().name);
  InstallInterruptHandlers();
  const int status = run(bench);
  if (!options.linkStats.empty()) {
    if (std::FILE* out = std::fopen(options.linkStats.c_str(), "a")) {
      std::fprintf(out, "waits_ms %lld\n", static_cast<long long>(bench.link().pausedMs()));
      std::fclose(out);
    }
  }
  // A signal during a short exchange lets it end (the board is left idle as always); the run
  // still counts as cancelled.
  if (Interrupted()) {
    std::fputs("torvu-cli: interrupted\n", sink.err);
    return 1;
  }
  return status;
}

}  // namespace torvu
