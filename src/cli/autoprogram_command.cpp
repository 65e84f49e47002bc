// autoprogram: the window's Auto-program sequence for one part, or for part after part.
//
// The window keeps a counted serial number in memory from one part to the next. A process
// ends, so a project that counts a serial number needs a decision from the caller: either
// --save-serial writes the image back to its file after every counted number (the next run
// starts at the next number), or --no-save-serial accepts that the next run starts at the
// file's number again. Without either the command is refused before the board is touched.
// Within one run, --parts N and --repeat program part after part with a prompt between them,
// keeping the number in memory as the window does.
//
// With --store, the numbers come from the production store's counter instead: each part's
// number is reserved before the part is touched, marked used after DONE and spoiled otherwise,
// and every part gets a record in the store's production log.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"
#include "app/fuse_texts.h"
#include "devices/device_catalogue.h"
#include "images/hex_file.h"
#include "operations/command_rules.h"
#include "operations/program_read_verify.h"
#include "operations/workbench.h"
#include "production/store.h"

namespace torvu {

namespace {

struct AutoProgramArgs {
  int parts = 1;        // how many parts, with a prompt before each after the first
  bool repeat = false;  // until the person stops
  std::optional<bool> saveSerial;
};

std::optional<std::string> ParseArgs(const std::vector<std::string>& args, AutoProgramArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--parts") {
      if (i + 1 >= args.size()) return "--parts needs a number";
      const std::string& value = args[++i];
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > 1000000) return "--parts takes a number from 1 on";
      out.parts = static_cast<int>(n);
    } else if (arg == "--repeat") {
      out.repeat = true;
    } else if (arg == "--save-serial" || arg == "--no-save-serial") {
      if (out.saveSerial && *out.saveSerial != (arg == "--save-serial")) {
        return "--save-serial and --no-save-serial exclude each other";
      }
      out.saveSerial = arg == "--save-serial";
    } else {
      return "unknown argument '" + arg + "' for 'autoprogram'";
    }
  }
  if (out.repeat && out.parts != 1) return "--parts and --repeat exclude each other";
  return std::nullopt;
}

int Refuse(const std::string& reason) {
  std::fprintf(stderr, "error: autoprogram: %s\n", reason.c_str());
  return 1;
}

// The image file a project names for a memory, or empty for none.
std::string NamedFile(const IniFile& project, const char* key) {
  const std::string name = project.GetString("Files", key, kUnspecified);
  return IsUnspecified(name) ? std::string() : name;
}

// Asks for the next part on standard error; false when the person ends (q, the end of input,
// or a signal while the prompt waits).
bool NextPart(int part) {
  std::fprintf(stderr, "Part %d: insert it and press Enter (q and Enter to stop): ", part);
  std::fflush(stderr);
  std::string line;
  if (ReadLineUnlessInterrupted(STDIN_FILENO, line) != LineRead::Line) {
    std::fputc('\n', stderr);
    return false;
  }
  return line.empty() || (line[0] != 'q' && line[0] != 'Q');
}

// Writes the counted image back to its file: the number the next part or run gets.
bool SaveCounted(Workbench& bench, MemoryImage& image) {
  const std::string& file = image.fileName();
  const std::optional<ImageFileFormat> format = FormatFromName(file);
  if (!WriteImageFile(file, image.data(), bench.ui(), format.value_or(ImageFileFormat::Binary))) {
    std::fprintf(stderr, "error: autoprogram: the next serial number could not be written to '%s'\n", file.c_str());
    return false;
  }
  std::fprintf(stderr, "autoprogram: next serial number written to '%s'\n", file.c_str());
  return true;
}

// A part's run against the production store: its numbers reserved before the sequence, marked
// after it, and its record in the log.
class StoreRun {
  static constexpr const char* kNoBitHere = "_EMPTY_";  // a fuse model's place without a bit

 public:
  StoreRun(production::Store& store, Workbench& bench, const GlobalOptions& options, std::string counter)
      : m_store(store), m_bench(bench), m_options(options), m_counter(std::move(counter)) {
    m_holder.station = options.station.value_or(HostName());
    m_holder.port = options.port.value_or("COM" + std::to_string(bench.board().com));
  }

  // The memories whose serial number the store gives: those the project counts and programs.
  bool counts(production::Memory memory) const {
    const ProjectOptions& o = m_bench.project().options();
    if (memory == production::Memory::Flash) {
      return o.autoIncrementFlash && o.autoFlashProgram && m_bench.flashImage().HasData();
    }
    return o.autoIncrement && o.autoEepromProgram && m_bench.eepromImage().HasData();
  }

  // One part: true when it ended with DONE and the store holds its record.
  bool Part() {
    GivenSerials given;
    std::vector<int64_t> reservations;
    try {
      for (const production::Memory memory : {production::Memory::Flash, production::Memory::Eeprom}) {
        if (!counts(memory)) continue;
        const bool isFlash = memory == production::Memory::Flash;
        const ProjectOptions& o = m_bench.project().options();
        const int address = isFlash ? o.autoIncAddressFlash : o.autoIncAddress;
        const int64_t start = ReadSerial(isFlash ? m_bench.flashImage() : m_bench.eepromImage(), address);
        const production::Reservation r = m_store.Reserve(m_counter, memory, start, m_holder);
        (isFlash ? given.flash : given.eeprom) = r.number;
        reservations.push_back(r.id);
      }
    } catch (const production::StoreError& e) {
      // Nothing was programmed: a number without its reservation never goes into a part.
      std::fprintf(stderr, "error: autoprogram: %s; nothing was programmed\n", e.what());
      SpoilAll(reservations);
      return false;
    }

    // The signature this part answers with, not the one of the part before it.
    m_bench.context().signature = {0xFF, 0xFF, 0xFF};
    bool done = m_bench.AutoProgram(false, given);
    const bool cancelled = Interrupted();
    if (cancelled) done = false;
    production::LogRecord record = Record(given, done, cancelled);
    try {
      for (int64_t id : reservations) done ? m_store.MarkUsed(id) : m_store.Spoil(id);
      m_store.Log(record);
    } catch (const production::StoreError& e) {
      std::fprintf(stderr, "error: autoprogram: %s; the part counts as failed\n", e.what());
      SpoilAll(reservations);
      return false;
    }
    if (m_options.json) WriteJsonRecord(record);
    return done;
  }

 private:
  static std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
  }

  // A failed part's numbers, as far as the store can still be reached; a number it cannot
  // mark now is spoiled by the next run (its process is gone by then).
  void SpoilAll(const std::vector<int64_t>& reservations) {
    for (int64_t id : reservations) {
      try {
        m_store.Spoil(id);
      } catch (const production::StoreError&) {
      }
    }
  }

  production::LogRecord Record(const GivenSerials& given, bool done, bool cancelled) const {
    const AutoProgramOutcome& outcome = m_bench.lastAutoProgram();
    const ProjectOptions& o = m_bench.project().options();
    production::LogRecord r;
    r.time = production::UtcNow();
    r.station = m_holder.station;
    r.port = m_holder.port;
    r.part = m_bench.device().name;
    // FF FF FF: no step of this run read the signature.
    const std::array<int, 3>& sig = m_bench.signature();
    if ((sig[0] & sig[1] & sig[2] & 0xFF) != 0xFF) {
      char bytes[16];
      std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", sig[0] & 0xFF, sig[1] & 0xFF, sig[2] & 0xFF);
      r.signature = bytes;
    }
    r.flashSerial = given.flash;
    r.eepromSerial = given.eeprom;
    const auto checksum = [](const MemoryImage& image, int programmed) {
      if (programmed == 0) return std::string();
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", image.ImageChecksum());
      return std::string(text);
    };
    r.flashChecksum = checksum(m_bench.flashImage(), outcome.flashBytes);
    r.eepromChecksum = checksum(m_bench.eepromImage(), outcome.eepromBytes);
    if (o.programFuse) {
      const DeviceRecord& device = m_bench.device();
      const FuseModel& model = ModelOf(m_bench.deviceIndex());
      r.lockMode = LockModeName(PartTraitsOf(device.kind).avrInstructionSet, o.lockFuse.lockMode);
      for (int i = 0; i < model.fuseCount; ++i) {
        if (model.fuseNames[i] == nullptr || std::string(model.fuseNames[i]) == kNoBitHere) continue;
        r.fuses += (r.fuses.empty() ? "" : " ") + std::string(model.fuseNames[i]) + (o.lockFuse.fuse[i] ? "=0" : "=1");
      }
      for (int i = 0; i < model.bootLockCount; ++i) {
        r.fuses += (r.fuses.empty() ? "" : " ") + std::string(model.bootLockNames[i]) + (o.lockFuse.bootLock[i] ? "=0" : "=1");
      }
    }
    r.steps = outcome.steps;
    r.status = outcome.statusText;
    r.result = done ? production::PartResult::Done : cancelled ? production::PartResult::Cancelled : production::PartResult::Failed;
    return r;
  }

  production::Store& m_store;
  Workbench& m_bench;
  const GlobalOptions& m_options;
  std::string m_counter;
  production::Holder m_holder;
};

int Run(Workbench& bench, const GlobalOptions& options, const AutoProgramArgs& args) {
  if (const std::optional<std::string> refusal = CommandRefusal(Command::AutoProgram, bench.device())) {
    return Refuse(*refusal);
  }
  // A file the project names that did not load would leave its memory out of the sequence
  // without a word in the outcome: the part would come out unprogrammed as "DONE".
  IniFile file;
  file.Load(*options.project);
  const std::string flashFile = NamedFile(file, "Flash");
  const std::string eepromFile = NamedFile(file, "Eeprom");
  if (!flashFile.empty() && !bench.flashImage().HasData()) {
    return Refuse("the project's Flash file '" + flashFile + "' did not load");
  }
  if (!eepromFile.empty() && !bench.eepromImage().HasData()) {
    return Refuse("the project's EEPROM file '" + eepromFile + "' did not load");
  }

  const ProjectOptions& o = bench.project().options();
  const bool countsFlash = o.autoIncrementFlash && bench.flashImage().HasData();
  const bool countsEeprom = o.autoIncrement && bench.eepromImage().HasData();
  // A serial number counted outside its image changes nothing: every part would get the
  // same number while the run says it saved the next one.
  if (countsFlash) {
    const int length = bench.flashImage().length();
    if (auto problem = SerialAddressProblem(o.autoIncAddressFlash, length, true)) return Refuse(*problem);
  }
  if (countsEeprom) {
    const int length = bench.eepromImage().length();
    if (auto problem = SerialAddressProblem(o.autoIncAddress, length, false)) return Refuse(*problem);
  }
  // The store is opened, and what a crashed run left reserved is spoiled, before the board is
  // touched.
  std::unique_ptr<production::Store> store;
  std::unique_ptr<StoreRun> storeRun;
  if (options.store) {
    if (args.saveSerial) return Refuse("--save-serial and --no-save-serial have no use with --store");
    try {
      store = production::OpenStore(*options.store);
      store->SpoilAbandoned();
    } catch (const production::StoreError& e) {
      return Refuse(std::string(e.what()) + "; the board was not touched");
    }
    const std::string counter =
        options.serialCounter.value_or(std::filesystem::path(*options.project).stem().string());
    storeRun = std::make_unique<StoreRun>(*store, bench, options, counter);
  }
  if ((countsFlash || countsEeprom) && !args.saveSerial && !store) {
    std::fprintf(stderr,
                 "torvu-cli: autoprogram: the project counts a serial number; give --save-serial to write each "
                 "new number back to its image file, or --no-save-serial to start every run at the file's number\n");
    return 2;
  }

  InstallInterruptHandlers();
  int done = 0;
  for (int part = 1; args.repeat || part <= args.parts; ++part) {
    if (part > 1 && !NextPart(part)) break;
    bool ok = storeRun ? storeRun->Part() : bench.AutoProgram(false);
    const AutoProgramOutcome& outcome = bench.lastAutoProgram();
    // A number that went into a part is never handed out again, even when a later step of
    // that part failed.
    if (args.saveSerial.value_or(false)) {
      if (outcome.eepromIncremented && !SaveCounted(bench, bench.eepromImage())) return 1;
      if (outcome.flashIncremented && !SaveCounted(bench, bench.flashImage())) return 1;
    }
    // A signal ends the run after the step in progress; the part counts as failed.
    if (Interrupted()) {
      std::fputs("torvu-cli: interrupted\n", stderr);
      ok = false;
    }
    if (!ok) {
      if (args.repeat || args.parts > 1) std::fprintf(stderr, "autoprogram: %d part(s) done, part %d failed\n", done, part);
      return 1;
    }
    ++done;
  }
  if (args.repeat || args.parts > 1) std::fprintf(stderr, "autoprogram: %d part(s) done\n", done);
  return done > 0 ? 0 : 1;
}

}  // namespace

int RunAutoProgramCommand(const GlobalOptions& options, const std::vector<std::string>& args) {
  AutoProgramArgs parsed;
  if (const std::optional<std::string> error = ParseArgs(args, parsed)) return UsageError(*error);
  if (!options.project) return UsageError("'autoprogram' needs --project FILE (its options are the steps)");
  return WithBench(options, [&](Workbench& bench) { return Run(bench, options, parsed); });
}

}  // namespace torvu
