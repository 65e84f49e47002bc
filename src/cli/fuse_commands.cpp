// fuses-read, fuses-program and fuses-verify: the Lock/Fuse Bits dialog's Read, Program and
// Verify without a window. Bits are named as the part's fuse model names them; on the command
// line a bit is written as it reads in the part: 0 programmed, 1 unprogrammed. --from takes
// the bits from the fuse and lock bytes of a compiler's ELF file first.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "cli/commands.h"
#include "cli/streams.h"
#include "cli/json_lines.h"
#include "devices/fuse_model.h"
#include "images/elf_file.h"
#include "operations/from_file.h"
#include "operations/part_driver.h"
#include "operations/workbench.h"

namespace torvu {

namespace {

// One NAME=0|1 of --fuse or --boot-lock.
struct BitChange {
  bool bootLock;
  std::string name;
  bool programmed;
};

struct FuseRequest {
  std::optional<std::string> from;  // an ELF file whose fuse and lock bytes come first
  std::optional<int> lockMode;
  std::vector<BitChange> changes;
};

// Parses the BITS options; an error text when they are malformed.
std::optional<std::string> ParseBits(const std::vector<std::string>& args, FuseRequest& request) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg != "--lock-mode" && arg != "--fuse" && arg != "--boot-lock" && arg != "--from") {
      return "unknown argument '" + arg + "'";
    }
    if (i + 1 >= args.size()) return "option " + arg + " needs a value";
    const std::string& value = args[++i];
    if (arg == "--from") {
      if (request.from) return "--from is given once";
      request.from = value;
      continue;
    }
    if (arg == "--lock-mode") {
      if (value.size() != 1 || value[0] < '0' || value[0] > '3') return "--lock-mode takes 0, 1, 2 or 3";
      request.lockMode = value[0] - '0';
      continue;
    }
    const size_t eq = value.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 2 != value.size() || (value[eq + 1] != '0' && value[eq + 1] != '1')) {
      return arg + " takes NAME=0 (programmed) or NAME=1 (unprogrammed), not '" + value + "'";
    }
    request.changes.push_back({arg == "--boot-lock", value.substr(0, eq), value[eq + 1] == '0'});
  }
  return std::nullopt;
}

// The position of a named bit among the first `count` names, or -1.
template <typename Names>
int FindBit(const Names& names, int count, const std::string& name) {
  for (int i = 0; i < count; ++i) {
    if (names[i] != nullptr && name == names[i] && name != kEmptyFusePlace) return i;
  }
  return -1;
}

// The project's settings with the request applied; an error text for a bit the part lacks.
std::optional<std::string> ApplyRequest(const DeviceRecord& device, const FuseModel& model,
                                        const FuseRequest& request, LockFuseSettings& settings) {
  if (request.lockMode) {
    if (*request.lockMode == 3 && DriverOf(device).lockFuse.avrLockModes) {
      return std::string("lock mode 3 (LB3) is for AT89S parts only, not ") + device.name;
    }
    settings.lockMode = *request.lockMode;
  }
  for (const BitChange& change : request.changes) {
    const int at = change.bootLock ? FindBit(model.bootLockNames, model.bootLockCount, change.name)
                                   : FindBit(model.fuseNames, model.fuseCount, change.name);
    if (at < 0) {
      return std::string(change.bootLock ? "boot lock" : "fuse") + " bit '" + change.name + "' is not a bit of " +
             device.name + " (see 'torvu-cli devices --fuses " + device.name + "')";
    }
    if (change.bootLock) {
      settings.bootLock[static_cast<size_t>(at)] = change.programmed;
    } else {
      settings.fuse[static_cast<size_t>(at)] = change.programmed;
    }
  }
  return std::nullopt;
}

const char* State(bool programmed) { return programmed ? "programmed" : "unprogrammed"; }

void PrintSettings(std::FILE* out, const DeviceRecord& device, const FuseModel& model, const LockFuseSettings& s) {
  std::fprintf(out, "Lock mode: %d (%s)\n", s.lockMode, LockModeName(DriverOf(device).lockFuse.avrLockModes, s.lockMode).c_str());
  for (int i = 0; i < model.fuseCount; ++i) {
    if (!IsFuseBit(model, i)) continue;
    std::fprintf(out, "%s: %s\n", model.fuseNames[i], State(s.fuse[i]));
  }
  for (int i = 0; i < model.bootLockCount; ++i) std::fprintf(out, "%s: %s\n", model.bootLockNames[i], State(s.bootLock[i]));
}

// The bits read as the JSON event "fuses": the lock mode and every bit by name.
void WriteJsonSettings(const BoardSink& sink, const DeviceRecord& device, const FuseModel& model, const LockFuseSettings& s) {
  std::string bits = "{";
  const auto add = [&bits](const char* name, bool programmed) {
    if (bits.size() > 1) bits += ',';
    bits += JsonQuoted(name) + ":" + JsonQuoted(State(programmed));
  };
  for (int i = 0; i < model.fuseCount; ++i) {
    if (!IsFuseBit(model, i)) continue;
    add(model.fuseNames[i], s.fuse[i]);
  }
  for (int i = 0; i < model.bootLockCount; ++i) add(model.bootLockNames[i], s.bootLock[i]);
  JsonObject("fuses", sink.board)
      .Add("lock_mode", s.lockMode)
      .Add("lock_mode_name", LockModeName(DriverOf(device).lockFuse.avrLockModes, s.lockMode))
      .AddRaw("bits", bits + "}")
      .Write(sink.out);
}

int FusesRead(const BoardSink& sink, Workbench& bench, bool json) {
  LockFuseSettings read;
  if (!bench.ReadLockFuse(read)) return 1;
  // A part that cannot read its bits back has said so; there is nothing to list.
  if (!read.canRead) return 1;
  if (json) {
    WriteJsonSettings(sink, bench.device(), ModelOf(bench.deviceIndex()), read);
  } else {
    PrintSettings(sink.out, bench.device(), ModelOf(bench.deviceIndex()), read);
  }
  return 0;
}

int FusesWrite(const BoardSink& sink, Workbench& bench, const GlobalOptions& options, const FuseRequest& request, bool program) {
  const DeviceRecord& device = bench.device();
  const FuseModel& model = ModelOf(bench.deviceIndex());
  LockFuseSettings settings = bench.project().options().lockFuse;
  if (request.from) {
    // The file's bits replace the project's; the part it was built for must be the chosen one.
    const std::string& path = *request.from;
    if (RefuseSpecialFile(sink.err, path)) return 1;
    const std::optional<ElfContents> contents = ReadElfFile(path, bench.ui());
    if (!contents) return 1;
    std::optional<std::string> refusal = FileForOtherPart(path, contents->signature, device);
    if (!refusal) refusal = LockFuseFromElf(*contents, path, bench.deviceIndex(), settings);
    if (refusal) {
      std::fprintf(sink.err, "error: %s; nothing was %s\n", refusal->c_str(), program ? "programmed" : "verified");
      return 1;
    }
  }
  if (const auto error = ApplyRequest(device, model, request, settings)) return UsageError(sink, *error);
  if (!program) return bench.VerifyLockFuse(settings) ? 0 : 1;

  // A value that can lock the part out of serial programming goes out only when --yes
  // answers the warning.
  const std::string warning = FuseWarningText(model, settings);
  if (!warning.empty() && options.answer != true) {
    std::fprintf(sink.err, "%s\n", warning.c_str());
    std::fprintf(sink.err, "torvu-cli: nothing was programmed; give --yes to program these bits\n");
    return 1;
  }
  if (!CheckFuseWarnings(model, settings, bench.ui(), BoxOwner::MainWindow)) return 1;
  return bench.ProgramLockFuse(settings, false) == LockFuseWrite::Written ? 0 : 1;
}

// fuses-set NAME=VALUE ...: the part's own bits, read, changed where asked and written back
// only when something changes. A NAME is a fuse or boot lock bit (VALUE 0 programmed, 1
// unprogrammed) or a field of fuse bits the model names as one (CKSEL=0100, its highest bit
// first).
std::optional<std::string> ApplyAssignments(const DeviceRecord& device, const FuseModel& model,
                                            const std::vector<std::string>& args, LockFuseSettings& settings) {
  if (args.empty()) return "'fuses-set' needs NAME=VALUE (a bit: EESAVE=0; a field: CKSEL=0100)";
  const std::vector<FuseField> fields = FuseFieldsOf(model);
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
      return "'fuses-set' takes NAME=VALUE, not '" + arg + "'";
    }
    const std::string name = arg.substr(0, eq);
    const std::string value = arg.substr(eq + 1);
    if (value.find_first_not_of("01") != std::string::npos) {
      return "the value of " + name + " is written in 0 (programmed) and 1 (unprogrammed), not '" + value + "'";
    }
    std::vector<int> fuseBits;
    int bootLock = -1;
    if (const int bit = FindBit(model.fuseNames, model.fuseCount, name); bit >= 0) {
      fuseBits = {bit};
    } else if (const auto field = std::find_if(fields.begin(), fields.end(), [&](const FuseField& f) { return f.name == name; });
               field != fields.end()) {
      fuseBits = field->bits;
    } else {
      bootLock = FindBit(model.bootLockNames, model.bootLockCount, name);
      if (bootLock < 0) {
        return "'" + name + "' is no fuse bit, field or boot lock bit of " + std::string(device.name) +
               " (see 'torvu-cli devices --fuses " + device.name + "')";
      }
    }
    const size_t width = bootLock >= 0 ? 1 : fuseBits.size();
    if (value.size() != width) {
      return name + " has " + std::to_string(width) + (width == 1 ? " bit" : " bits") + ", '" + value + "' has " +
             std::to_string(value.size());
    }
    if (bootLock >= 0) {
      settings.bootLock[static_cast<size_t>(bootLock)] = value[0] == '0';
      continue;
    }
    for (size_t i = 0; i < fuseBits.size(); ++i) settings.fuse[static_cast<size_t>(fuseBits[i])] = value[i] == '0';
  }
  return std::nullopt;
}

int FusesSet(const BoardSink& sink, Workbench& bench, const GlobalOptions& options, const std::vector<std::string>& args) {
  const DeviceRecord& device = bench.device();
  const FuseModel& model = ModelOf(bench.deviceIndex());
  // What the request asks of bits, checked before the board is touched.
  {
    LockFuseSettings probe;
    if (const auto error = ApplyAssignments(device, model, args, probe)) return UsageError(sink, *error);
  }
  LockFuseSettings read;
  if (!bench.ReadLockFuse(read)) return 1;
  if (!read.canRead) {
    std::fprintf(sink.err, "error: %s cannot read its bits back, so they cannot be changed one by one; nothing was written\n",
                 device.name);
    return 1;
  }
  LockFuseSettings wanted = read;
  ApplyAssignments(device, model, args, wanted);
  if (wanted == read) {
    std::fprintf(sink.err, "fuses-set: fuses already as asked; nothing was written\n");
    return 0;
  }
  // A value that can lock the part out of serial programming goes out only when --yes
  // answers the warning, as with fuses-program.
  const std::string warning = FuseWarningText(model, wanted);
  if (!warning.empty() && options.answer != true) {
    std::fprintf(sink.err, "%s\n", warning.c_str());
    std::fprintf(sink.err, "torvu-cli: nothing was programmed; give --yes to program these bits\n");
    return 1;
  }
  if (!CheckFuseWarnings(model, wanted, bench.ui(), BoxOwner::MainWindow)) return 1;
  if (bench.ProgramLockFuse(wanted, false) != LockFuseWrite::Written) return 1;
  return bench.VerifyLockFuse(wanted) ? 0 : 1;
}

}  // namespace

bool IsFuseCommand(const std::string& command) {
  return command == "fuses-read" || command == "fuses-program" || command == "fuses-verify" || command == "fuses-set";
}

int RunFuseCommand(const BoardSink& sink, const GlobalOptions& options, const std::string& command,
                   const std::vector<std::string>& args) {
  if (command == "fuses-set") {
    return WithBench(sink, options, [&](Workbench& bench) { return FusesSet(sink, bench, options, args); });
  }
  FuseRequest request;
  if (const auto error = ParseBits(args, request)) return UsageError(sink, *error);
  if (command == "fuses-read") {
    if (!args.empty()) return UsageError(sink, "'fuses-read' takes no arguments");
    return WithBench(sink, options, [&](Workbench& bench) { return FusesRead(sink, bench, options.json); });
  }
  return WithBench(sink, options,
                   [&](Workbench& bench) { return FusesWrite(sink, bench, options, request, command == "fuses-program"); });
}

}  // namespace torvu
