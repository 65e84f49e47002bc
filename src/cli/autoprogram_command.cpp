// autoprogram: the window's Auto-program sequence for one part, or for part after part.
//
// The window keeps a counted serial number in memory from one part to the next. A process
// ends, so a project that counts a serial number needs a decision from the caller: either
// --save-serial writes the image back to its file after every counted number (the next run
// starts at the next number), or --no-save-serial accepts that the next run starts at the
// file's number again. Without either the command is refused before the board is touched.
// Within one run, --parts N and --repeat program part after part with a prompt between them,
// keeping the number in memory as the window does. On several boards a round programs a part on
// every board, then one prompt asks for the next round; a board whose part failed leaves the
// rounds, the others go on.
//
// With --store, the numbers come from the production store's counter instead: each part's
// number is reserved before the part is touched, marked used after DONE and spoiled otherwise,
// and every part gets a record in the store's production log. With --units each part also takes
// the next unused row of a unit list in the same transaction; its fields go into the images.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/system_files.h"
#include "cli/commands.h"
#include "cli/streams.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"
#include "images/hex_file.h"
#include "images/image_files.h"
#include "images/memory_image.h"
#include "operations/command_rules.h"
#include "operations/from_file.h"
#include "operations/program_read_verify.h"
#include "operations/workbench.h"
#include "operations/production_run.h"
#include "operations/station.h"
#include "production/store.h"

namespace torvu {

namespace {

struct AutoProgramArgs {
  int parts = 1;        // how many parts, with a prompt before each after the first
  bool repeat = false;  // until the person stops
  std::optional<bool> saveSerial;
  std::optional<std::string> scan;  // what a scanner read for the part, into its log record
  std::string units;        // the store's unit list each part takes a row of; empty: none
  int64_t unitsWarn = 0;    // a warning when fewer rows than this remain
  // A part in repair keeps the serial numbers (of every counted memory) and the unit data it
  // holds, as the project's KeepSerialFlash, KeepSerial and KeepUnit do.
  bool keepSerial = false;
  bool keepUnit = false;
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
    } else if (arg == "--units" || arg == "--units-warn") {
      if (i + 1 >= args.size()) return arg + " needs a value";
      const std::string& value = args[++i];
      if (arg == "--units") {
        if (value.empty()) return "--units needs a list's name";
        out.units = value;
        continue;
      }
      char* end = nullptr;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 0 || n > 1000000000) return "--units-warn takes a number from 0 on";
      out.unitsWarn = n;
    } else if (arg == "--repeat") {
      out.repeat = true;
    } else if (arg == "--keep-serial" || arg == "--keep-unit") {
      (arg == "--keep-serial" ? out.keepSerial : out.keepUnit) = true;
    } else if (arg == "--scan") {
      if (i + 1 >= args.size()) return "--scan needs a text";
      out.scan = args[++i];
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

int Refuse(const BoardSink& sink, const std::string& reason) {
  std::fprintf(sink.err, "error: autoprogram: %s\n", reason.c_str());
  return 1;
}

// Asks for the next part on standard error; false when the person ends (q, the end of input,
// or a signal while the prompt waits).
bool NextPart(const BoardSink& sink, int part) {
  std::fprintf(sink.err, "Part %d: insert it and press Enter (q and Enter to stop): ", part);
  std::fflush(sink.err);
  std::string line;
  if (ReadLineUnlessInterrupted(STDIN_FILENO, line) != LineRead::Line) {
    std::fputc('\n', sink.err);
    return false;
  }
  return line.empty() || (line[0] != 'q' && line[0] != 'Q');
}

// Writes the counted image back to its file: the number the next part or run gets.
bool SaveCounted(const BoardSink& sink, Workbench& bench, MemoryImage& image) {
  const std::string& file = image.fileName();
  const std::optional<ImageFileFormat> format = FormatFromName(file);
  if (!WriteImageFile(file, image.data(), bench.ui(), format.value_or(ImageFileFormat::Binary))) {
    std::fprintf(sink.err, "error: autoprogram: the next serial number could not be written to '%s'\n", file.c_str());
    return false;
  }
  std::fprintf(sink.err, "autoprogram: next serial number written to '%s'\n", file.c_str());
  return true;
}

// The bytes a part gets for a counter in a format of the project's, as a person checks them:
// "autoprogram: Eeprom serial number 123: SN-000123 (53 4E 2D 30 30 30 31 32 33)". A project
// without a format says nothing, as it always did.
void SaySerialBytes(const BoardSink& sink, Workbench& bench, bool isFlash, std::optional<int64_t> number) {
  const SerialCounter counter = SerialCounterOf(bench.project().options(), isFlash);
  if (!number || counter.format.name.empty()) return;
  const SerialFormatOrProblem format = SerialFormatFor(counter.format, counter.address);
  if (!format.format) return;
  const std::optional<std::vector<uint8_t>> bytes = EncodeSerial(*format.format, *number);
  if (!bytes) return;
  const std::string shown = format.format->IsText()
                                ? std::string(bytes->begin(), bytes->end()) + " (" + SerialBytesText(*bytes) + ")"
                                : SerialBytesText(*bytes);
  std::fprintf(sink.err, "autoprogram: %s serial number %lld: %s\n", isFlash ? "Flash" : "Eeprom",
               static_cast<long long>(*number), shown.c_str());
}

int Run(const BoardSink& sink, Workbench& bench, const GlobalOptions& options, const AutoProgramArgs& args) {
  if (args.keepSerial || args.keepUnit) {
    ProjectOptions keep = bench.project().options();
    if (args.keepSerial) keep.keepSerialFlash = keep.keepSerial = true;
    if (args.keepUnit) keep.keepUnit = true;
    bench.project().SetOptionsUnmarked(keep);
  }
  if (const std::optional<std::string> refusal = CommandRefusal(Command::AutoProgram, bench.device())) {
    return Refuse(sink, *refusal);
  }
  // A file the project names that did not load would leave its memory out of the sequence
  // without a word in the outcome: the part would come out unprogrammed as "DONE".
  const std::string& flashFile = bench.project().namedFile(true);
  const std::string& eepromFile = bench.project().namedFile(false);
  if (!flashFile.empty() && !bench.flashImage().HasData()) {
    return Refuse(sink, "the project's Flash file '" + flashFile + "' did not load");
  }
  if (!eepromFile.empty() && !bench.eepromImage().HasData()) {
    return Refuse(sink, "the project's EEPROM file '" + eepromFile + "' did not load");
  }

  // An ELF file built for another part is refused as program-flash refuses it.
  for (MemoryImage* image : {&bench.flashImage(), &bench.eepromImage()}) {
    if (const std::optional<std::string> other = FileForOtherPart(*image, bench.device())) return Refuse(sink, *other);
  }

  const ProjectOptions& o = bench.project().options();
  const bool countsFlash = o.autoIncrementFlash && bench.flashImage().HasData();
  const bool countsEeprom = o.autoIncrement && bench.eepromImage().HasData();
  // A serial number counted outside its image changes nothing: every part would get the
  // same number while the run says it saved the next one.
  if (countsFlash) {
    const int length = bench.flashImage().length();
    if (auto problem = SerialAddressProblem(SerialCounterOf(o, true), length, true)) return Refuse(sink, *problem);
    if (auto problem = SerialBeyondPartProblem(SerialCounterOf(o, true), bench.device().flashSize, true)) return Refuse(sink, *problem);
  }
  if (countsEeprom) {
    const int length = bench.eepromImage().length();
    if (auto problem = SerialAddressProblem(SerialCounterOf(o, false), length, false)) return Refuse(sink, *problem);
    if (auto problem = SerialBeyondPartProblem(SerialCounterOf(o, false), bench.device().eepromSize, false)) return Refuse(sink, *problem);
  }
  // A counted number cannot be saved into an ELF file, which is never written.
  for (const auto& [counts, image] : {std::pair{countsFlash, &bench.flashImage()}, std::pair{countsEeprom, &bench.eepromImage()}}) {
    if (counts && args.saveSerial && *args.saveSerial && image->loadedFromElf()) {
      return Refuse(sink, "the serial number cannot be saved into the ELF file '" + image->fileName() +
                    "'; give --no-save-serial, or save the image as HEX and name that file in the project");
    }
  }

  // The store is opened, and what a crashed run left reserved is spoiled, before the board is
  // touched.
  std::unique_ptr<production::Store> store;
  std::unique_ptr<ProductionRun> storeRun;
  if (options.store) {
    if (args.saveSerial) return Refuse(sink, "--save-serial and --no-save-serial have no use with --store");
    if (args.scan && (args.repeat || args.parts > 1)) {
      return Refuse(sink, "--scan names one part: it goes with neither --parts nor --repeat");
    }
    // Ctrl-C ends a wait on the store as it ends a transfer.
    InstallInterruptHandlers();
    try {
      store = OpenLineStore(*options.store, [] { return Interrupted(); });
    } catch (const production::StoreError& e) {
      const std::string reason = std::string(e.what()) + "; the board was not touched";
      if (options.json) JsonObject("error", sink.board).Add("text", reason).Write(sink.out);
      return Refuse(sink, reason);
    }
    const production::Holder holder{options.station.value_or(HostName()),
                                    options.port.value_or("COM" + std::to_string(bench.board().com))};
    storeRun = std::make_unique<ProductionRun>(*store, options.serialCounter.value_or(DefaultCounterName(*options.project)),
                                               holder);
    if (args.scan) storeRun->SetScan(*args.scan);
    storeRun->UseUnitList(args.units, args.unitsWarn);
  }
  if ((countsFlash || countsEeprom) && !args.saveSerial && !store) {
    std::fprintf(sink.err,
                 "torvu-cli: autoprogram: the project counts a serial number; give --save-serial to write each "
                 "new number back to its image file, or --no-save-serial to start every run at the file's number\n");
    return 2;
  }

  InstallInterruptHandlers();
  int done = 0;
  for (int part = 1; args.repeat || part <= args.parts; ++part) {
    // With several boards one prompt starts the next round on all of them.
    if (part > 1 && !(sink.station != nullptr ? sink.station->NextRound(part) : NextPart(sink, part))) break;
    bool ok = false;
    if (!storeRun) {
      for (const bool isFlash : {false, true}) {
        if (isFlash ? countsFlash : countsEeprom) SaySerialBytes(sink, bench, isFlash, ReadSerial(isFlash ? bench.flashImage() : bench.eepromImage(), SerialCounterOf(bench.project().options(), isFlash)));
      }
    }
    if (storeRun) {
      const ProductionPart produced = storeRun->Part(bench, false, [] { return Interrupted(); });
      if (!produced.error.empty()) {
        std::fprintf(sink.err, "error: autoprogram: %s\n", produced.error.c_str());
        // The part's last word for a line controller: a DONE on the board is not a part the
        // store holds.
        if (options.json) JsonObject("error", sink.board).Add("text", produced.error).Write(sink.out);
      }
      if (!produced.warning.empty()) {
        std::fprintf(sink.err, "warning: autoprogram: %s\n", produced.warning.c_str());
        if (options.json) {
          JsonObject("warning", sink.board).Add("text", produced.warning).Add("unit_list", storeRun->unitList()).Write(sink.out);
        }
      }
      if (produced.record) {
        SaySerialBytes(sink, bench, false, produced.record->eepromSerial);
        SaySerialBytes(sink, bench, true, produced.record->flashSerial);
        if (!produced.record->kept.empty()) {
          std::fprintf(sink.err, "autoprogram: %s\n", FormatMessage(msg::kKeptWhatPartHeld, produced.record->kept).c_str());
        }
        if (produced.record->unitRow) {
          std::fprintf(sink.err, "autoprogram: unit list '%s' row %lld: %s\n", produced.record->unitList.c_str(),
                       static_cast<long long>(*produced.record->unitRow), produced.record->bytesWritten.c_str());
        }
      }
      if (produced.record && options.json) WriteJsonRecord(*produced.record, sink);
      ok = produced.done && produced.error.empty();
    } else {
      ok = bench.AutoProgram(false);
    }
    const AutoProgramOutcome& outcome = bench.lastAutoProgram();
    if (options.json && bench.project().options().onlyIfDifferent) {
      JsonObject("compare", sink.board)
          .Add("bytes_compared", outcome.bytesCompared)
          .Add("bytes_skipped", outcome.bytesSkipped)
          .Add("bytes_written", outcome.bytesWritten)
          .Write(sink.out);
    }
    // A number that went into a part is never handed out again, even when a later step of
    // that part failed.
    if (args.saveSerial.value_or(false)) {
      if (outcome.eepromIncremented && !SaveCounted(sink, bench, bench.eepromImage())) return 1;
      if (outcome.flashIncremented && !SaveCounted(sink, bench, bench.flashImage())) return 1;
    }
    // A signal ends the run after the step in progress; the part counts as failed.
    if (Interrupted()) {
      std::fputs("torvu-cli: interrupted\n", sink.err);
      ok = false;
    }
    if (!ok) {
      if (args.repeat || args.parts > 1) std::fprintf(sink.err, "autoprogram: %d part(s) done, part %d failed\n", done, part);
      return 1;
    }
    ++done;
    if (sink.station != nullptr) sink.station->PartDone();
  }
  if (args.repeat || args.parts > 1) std::fprintf(sink.err, "autoprogram: %d part(s) done\n", done);
  return done > 0 ? 0 : 1;
}

}  // namespace

int RunAutoProgramCommand(const BoardSink& sink, const GlobalOptions& options, const std::vector<std::string>& args) {
  AutoProgramArgs parsed;
  if (const std::optional<std::string> error = ParseArgs(args, parsed)) return UsageError(sink, *error);
  if (!options.project) return UsageError(sink, "'autoprogram' needs --project FILE (its options are the steps)");
  // Without a store they would change nothing: the numbers would come from the image.
  if (!options.store && !parsed.units.empty()) return UsageError(sink, "--units needs --store");
  if (parsed.units.empty() && parsed.unitsWarn > 0) return UsageError(sink, "--units-warn needs --units");
  // A kept number or row is one the store knows of: without it there is nothing to keep from.
  if (!options.store && parsed.keepSerial) return UsageError(sink, "--keep-serial needs --store");
  if (parsed.units.empty() && parsed.keepUnit) return UsageError(sink, "--keep-unit needs --units");
  if (!options.store && (options.serialCounter || options.station)) {
    return UsageError(sink, std::string(options.serialCounter ? "--serial-counter" : "--station") + " needs --store");
  }
  // The scan goes into the part's record, which only a store keeps.
  if (!options.store && parsed.scan) return UsageError(sink, "--scan needs --store");
  return WithBench(sink, options, [&](Workbench& bench) { return Run(sink, bench, options, parsed); });
}

}  // namespace torvu
