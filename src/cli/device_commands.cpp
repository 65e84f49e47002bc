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
#include "operations/workbench.h"

namespace torvu {

namespace {

struct DeviceCommand {
  // How many file arguments: 0 none, 1 optional, 2 required.
  enum class File { None, Optional, Required } file;
  std::function<bool(Workbench&, const std::string& file)> run;
  // The main window's command this one is; its enable rule is applied before the board is
  // touched. None: always offered.
  std::optional<Command> rule = std::nullopt;
};

// Loads FILE (when given) into an image as Flash > Load does and shows the length and
// checksum as the window's status line does. Then refuses, before the board is touched, what
// would put garbage into the part: a ".hex" or ".eep" file that did not parse as Intel HEX (a
// cut download, a renamed binary; the window shows such bytes in its pane, a script sees
// nothing), an ELF file built for another part, and an image that holds no byte.
bool LoadInto(const Workbench& bench, MemoryImage& image, const std::string& file) {
  if (!file.empty()) {
    if (RefuseSpecialFile(file)) return false;
    if (!image.LoadImage(file) || image.fileName() != file) return false;
    image.ShowImageStatus();
  }
  const std::string& name = image.fileName();
  if (RefuseNonHex(image, "nothing was sent to the board")) return false;
  // An ELF file built for another part than the chosen one.
  if (const std::optional<std::string> other = FileForOtherPart(image, bench.device())) {
    std::fprintf(Err(), "error: %s; nothing was sent to the board\n", other->c_str());
    return false;
  }
  if (!image.HasData()) {
    if (IsUnspecified(name)) {
      std::fprintf(Err(), "error: no %s file given; nothing was sent to the board\n",
                   image.isEeprom() ? "EEPROM" : "Flash");
    } else {
      std::fprintf(Err(), "error: '%s' holds no data; nothing was sent to the board\n", name.c_str());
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
                         [](Workbench& b, const std::string& f) { return LoadInto(b, b.flashImage(), f) && b.ProgramFlash(); },
                         Command::ProgramFlash}},
      {"verify-flash", {File::Optional,
                        [](Workbench& b, const std::string& f) { return LoadInto(b, b.flashImage(), f) && b.VerifyFlash(); },
                        Command::VerifyFlash}},
      {"read-flash", {File::Required,
                      [](Workbench& b, const std::string& f) {
                        return b.ReadFlash() && SaveImageTo(b, b.flashImage(), f);
                      },
                      Command::ReadFlash}},
      {"program-eeprom",
       {File::Optional,
        [](Workbench& b, const std::string& f) { return LoadInto(b, b.eepromImage(), f) && b.ProgramEeprom(); },
        Command::ProgramEeprom}},
      {"verify-eeprom",
       {File::Optional,
        [](Workbench& b, const std::string& f) { return LoadInto(b, b.eepromImage(), f) && b.VerifyEeprom(); },
        Command::VerifyEeprom}},
      {"read-eeprom", {File::Required,
                       [](Workbench& b, const std::string& f) {
                         return b.ReadEeprom() && SaveImageTo(b, b.eepromImage(), f);
                       },
                       Command::ReadEeprom}},
      {"power-of-2", {File::None, [](Workbench& b, const std::string&) { return b.ProgramEeprom(); },
                      Command::PowerOf2}},
      {"erase", {File::None, [](Workbench& b, const std::string&) { return b.ChipErase(); }, Command::ChipErase}},
      {"blank-check",
       {File::None, [](Workbench& b, const std::string&) { return b.BlankCheck(); }, Command::BlankCheck}},
      {"signature", {File::None, [](Workbench& b, const std::string&) { return b.ReadSignatureCommand(); }}},
      {"calibration", {File::None, [](Workbench& b, const std::string&) { return b.ReadCalibration(); },
                       Command::ReadCalibration}},
      {"board-info", {File::None, [](Workbench& b, const std::string&) { return b.ShowBoardInfo(); }}},
      {"search", {File::None, [](Workbench& b, const std::string&) { return b.SearchBoard(); }}},
      {"recover", {File::None, [](Workbench& b, const std::string&) { return b.RecoverBoard(); }}},
      {"update-firmware", {File::None, [](Workbench& b, const std::string&) { return b.UpdateFirmware(); }}},
  };
  return commands;
}

}  // namespace

bool RefuseNonHex(const MemoryImage& image, const char* consequence) {
  const std::string& name = image.fileName();
  if (!image.HasData() || !HasHexName(name) || image.loadedAsHex()) return false;
  const std::string& why = image.hexProblem();
  std::fprintf(Err(), "error: '%s' is not a valid Intel HEX file%s; %s\n", name.c_str(),
               why.empty() ? "" : (" (" + why + ")").c_str(), consequence);
  return true;
}

bool RefuseSpecialFile(const std::string& path) {
  if (path.empty() || IsUnspecified(path)) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(path), error);
  if (error || std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)) return false;
  std::fprintf(Err(), "error: %s\n", FormatMessage(msg::kNotARegularFile, path).c_str());
  return true;
}

int UsageError(const std::string& reason) {
  std::fprintf(Err(), "torvu-cli: %s\n", reason.c_str());
  return 2;
}

bool IsDeviceCommand(const std::string& command) { return Commands().count(command) != 0; }

int RunDeviceCommand(const GlobalOptions& options, const std::string& command, const std::vector<std::string>& givenArgs) {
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
  if (args.size() > maxFiles) return UsageError("too many arguments for '" + command + "'");
  if (entry.file == DeviceCommand::File::Required && args.empty()) {
    return UsageError("'" + command + "' needs a file name");
  }
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') return UsageError("unknown option '" + arg + "'");
  }
  // A read goes to a file that can be written; an ELF file is only read.
  if (entry.file == DeviceCommand::File::Required && FormatFromName(args[0]) == ImageFileFormat::Elf) {
    return UsageError("'" + args[0] + "': ELF files are read, never written; name a .hex, .eep, .srec or .bin file");
  }

  return WithBench(options, [&](Workbench& bench) {
    // What the window would have disabled is refused before the board is touched.
    if (entry.rule) {
      if (const std::optional<std::string> refusal = CommandRefusal(*entry.rule, bench.device())) {
        std::fprintf(Err(), "error: %s: %s\n", command.c_str(), refusal->c_str());
        return 1;
      }
    }

    const std::string file = args.empty() ? std::string() : args[0];
    return entry.run(bench, file) ? 0 : 1;
  }, !reducedSpeed);
}

int WithBench(const GlobalOptions& options, const std::function<int(Workbench&)>& run, bool normalSpeed) {
  int deviceIndex = -1;
  if (options.device) {
    deviceIndex = FindByName(*options.device);
    if (deviceIndex < 0) return UsageError("unknown device '" + *options.device + "' (see 'torvu-cli devices')");
  }

  // The settings are read, never written, by the command line.
  SettingsStore settings(SettingsStore::DefaultPath());
  SetRussian(options.russian.value_or(settings.ReadRussian()));
  CliUserInterface ui(options.answer, Out(), Err());
  ui.SetJson(options.json);
  ui.PresetNormalSpeed(normalSpeed);
  Workbench bench(ui, settings);

  if (options.project) {
    // Neither the project nor a file it names may be a FIFO: loading would wait for ever.
    if (RefuseSpecialFile(*options.project)) return 1;
    IniFile named;
    if (named.Load(PathFromUtf8(*options.project))) {
      for (const char* key : {"Flash", "Eeprom"}) {
        if (RefuseSpecialFile(named.GetString("Files", key, kUnspecified))) return 1;
      }
    }
  }
  if (options.project && !std::ifstream(PathFromUtf8(*options.project))) {
    return UsageError("cannot read project '" + *options.project + "'");
  }
  if (options.project && !bench.project().LoadProject(*options.project)) {
    return UsageError("cannot read project '" + *options.project + "'");
  }
  if (deviceIndex >= 0) bench.ChooseDevice(deviceIndex);
  if (options.board) {
    if (options.port) return UsageError("--board and --port exclude each other");
    const std::optional<std::string> path = FindBoardPort(*options.board);
    if (!path) return 1;
    bench.SetPortPath(*path);
  }
  if (options.port) {
    const std::string& port = *options.port;
    if (port.rfind("COM", 0) == 0 && port.size() > 3 &&
        port.find_first_not_of("0123456789", 3) == std::string::npos) {
      bench.board().com = std::atoi(port.c_str() + 3);
    } else {
      bench.SetPortPath(port);
    }
  }
  if (options.speed) bench.board().highSpeed = *options.speed;

  if (WorkerReport* report = ThreadReport()) report->part = bench.device().name;
  InstallInterruptHandlers();
  const int status = run(bench);
  // Benchmarks set TORVU_LINK_STATS to a file that receives the prescribed waits of the run.
  if (const char* stats = std::getenv("TORVU_LINK_STATS"); stats != nullptr && *stats != '\0') {
    if (std::FILE* out = std::fopen(stats, "a")) {
      std::fprintf(out, "waits_ms %lld\n", static_cast<long long>(bench.link().pausedMs()));
      std::fclose(out);
    }
  }
  // A signal during a short exchange lets it end (the board is left idle as always); the run
  // still counts as cancelled.
  if (Interrupted()) {
    std::fputs("torvu-cli: interrupted\n", Err());
    return 1;
  }
  return status;
}

}  // namespace torvu
