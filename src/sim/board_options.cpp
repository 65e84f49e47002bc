#include "sim/board_options.h"

#include <cctype>
#include <cstdlib>

namespace torvu::sim {

const char* const kUsage =
    "usage: torvu-boardsim [--part NAME] [--link PATH] [--version XYZ] [--version-text TEXT]\n"
    "                      [--serial HEX] [--no-firmware] [--fault FAULT]... [--pace] [--trace FILE]\n"
    "                      [--firmware-out FILE] [--calibration HEX] [--fuses HEX] [--locked]\n"
    "                      [--lock-byte HEX] [--alt-signature] [--signature HEX] [--binary-pages]\n"
    "                      [--no-part]\n"
    "faults: garbage[=HEX] silent silent-after=N lose-byte=N esc-block=K version=XYZ\n"
    "        version-text=TEXT bootloader-text hello-reply=HEX loader-reply=HEX upload-ack=HEX\n"
    "        upload-chatter[=HEX] upload-fails upload-silent lock-stuck chatter[=HEX] stall-after=N\n"
    "        hang-up-after=N nak-instr=HEX\n"
    "SIGUSR1 cycles the board's power: it restarts at 19200 baud in its loader, the part powers up afresh\n"
    "SIGUSR2 takes the part out of the socket or puts it back (--no-part: the socket starts empty)\n";

namespace {

bool ParseCount(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < 0) return false;
  value = v;
  return true;
}

bool ParseVersion(const std::string& text, std::string& version, std::string& error) {
  if (text.size() != 3) {
    error = "a version is three characters: " + text;
    return false;
  }
  version = text;
  return true;
}

}  // namespace

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == ',') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

bool ApplyFault(const std::string& fault, BoardOptions& options, std::string& error) {
  const auto eq = fault.find('=');
  const std::string name = fault.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const std::string value = hasValue ? fault.substr(eq + 1) : std::string();
  Faults& f = options.faults;
  bool ok = true;
  if (name == "garbage") {
    f.garbage = {0xA5};
    ok = !hasValue || ParseHexBytes(value, f.garbage);
  } else if (name == "silent" && !hasValue) {
    f.silent = true;
  } else if (name == "silent-after") {
    ok = ParseCount(value, f.silentAfter);
  } else if (name == "lose-byte") {
    ok = ParseCount(value, f.loseByte);
  } else if (name == "esc-block") {
    ok = ParseCount(value, f.escBlock);
  } else if (name == "version") {
    return ParseVersion(value, options.version, error);
  } else if (name == "version-text") {
    ok = hasValue && value.size() <= 255;  // empty: the length byte is 0
    if (ok) options.versionText = value;
  } else if (name == "bootloader-text" && !hasValue) {
    options.versionText = "Bootloader 1.2";
  } else if (name == "hello-reply" || name == "loader-reply" || name == "upload-ack") {
    std::vector<uint8_t> bytes;
    ok = ParseHexBytes(value, bytes) && bytes.size() == 1;
    if (ok) (name == "hello-reply" ? f.helloReply : name == "loader-reply" ? f.loaderReply : f.uploadAck) = bytes[0];
  } else if (name == "upload-chatter") {
    f.uploadChatter = {0x00, 0x2B};
    ok = !hasValue || ParseHexBytes(value, f.uploadChatter);
  } else if (name == "upload-fails" && !hasValue) {
    f.uploadFails = true;
  } else if (name == "upload-silent" && !hasValue) {
    f.uploadSilent = true;
  } else if (name == "lock-stuck" && !hasValue) {
    f.lockStuck = true;
  } else if (name == "nak-instr") {
    ok = ParseHexBytes(value, f.nakInstr) && !f.nakInstr.empty() && f.nakInstr.size() <= 4;
  } else if (name == "chatter") {
    f.chatter = {0x55};
    ok = !hasValue || ParseHexBytes(value, f.chatter);
  } else if (name == "stall-after") {
    ok = ParseCount(value, f.stallAfter);
  } else if (name == "hang-up-after") {
    ok = ParseCount(value, f.hangUpAfter);
  } else {
    ok = false;
  }
  if (!ok) error = "unknown or malformed fault: " + fault;
  return ok;
}

bool ParseArguments(const std::vector<std::string>& args, BoardOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto next = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string value;
    if (arg == "--part") {
      if (!next(options.part)) return false;
    } else if (arg == "--link") {
      if (!next(options.link)) return false;
    } else if (arg == "--version") {
      if (!next(value) || !ParseVersion(value, options.version, error)) return false;
    } else if (arg == "--version-text") {
      if (!next(value)) return false;
      if (value.size() > 255) {
        error = "a version text is at most 255 characters";
        return false;
      }
      options.versionText = value;
    } else if (arg == "--serial") {
      std::vector<uint8_t> bytes;
      if (!next(value)) return false;
      if (!ParseHexBytes(value, bytes) || bytes.size() != 5) {
        error = "a serial number is five hexadecimal bytes";
        return false;
      }
      std::copy(bytes.begin(), bytes.end(), options.serial.begin());
    } else if (arg == "--no-firmware") {
      options.noFirmware = true;
    } else if (arg == "--fault") {
      if (!next(value) || !ApplyFault(value, options, error)) return false;
    } else if (arg == "--pace") {
      options.pace = true;
    } else if (arg == "--trace") {
      if (!next(options.trace)) return false;
    } else if (arg == "--firmware-out") {
      if (!next(options.firmwareOut)) return false;
    } else if (arg == "--calibration") {
      if (!next(value) || !ParseHexBytes(value, options.calibration)) {
        error = "calibration bytes are hexadecimal bytes";
        return false;
      }
    } else if (arg == "--fuses") {
      std::vector<uint8_t> bytes;
      if (!next(value) || !ParseHexBytes(value, bytes) || bytes.empty() || bytes.size() > 3) {
        error = "fuses are one to three hexadecimal bytes: low, high, extended";
        return false;
      }
      std::array<uint8_t, 3> fuses = {0xFF, 0xFF, 0xFF};
      std::copy(bytes.begin(), bytes.end(), fuses.begin());
      options.fuses = fuses;
    } else if (arg == "--locked") {
      options.locked = true;
    } else if (arg == "--lock-byte") {
      std::vector<uint8_t> bytes;
      if (!next(value) || !ParseHexBytes(value, bytes) || bytes.size() != 1) {
        error = "a lock byte is one hexadecimal byte";
        return false;
      }
      options.lockByte = bytes[0];
    } else if (arg == "--binary-pages") {
      options.binaryPages = true;
    } else if (arg == "--no-part") {
      options.noPart = true;
    } else if (arg == "--alt-signature") {
      options.altSignature = true;
    } else if (arg == "--signature") {
      std::vector<uint8_t> bytes;
      if (!next(value) || !ParseHexBytes(value, bytes) || bytes.size() != 3) {
        error = "a signature is three hexadecimal bytes";
        return false;
      }
      options.signature = std::array<uint8_t, 3>{bytes[0], bytes[1], bytes[2]};
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace torvu::sim
