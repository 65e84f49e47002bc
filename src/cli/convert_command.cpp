// convert [--eeprom] IN OUT: loads IN as the Flash image's Load command does (HEX, binary,
// S-records or ELF; odd lengths padded to whole words), or as the EEPROM image's with
// --eeprom, and writes it to OUT in the format OUT's extension names: ".hex" and ".eep" Intel
// HEX, ".srec", ".s19", ".s28", ".s37" and ".mot" S-records, anything else binary, without
// asking. An IN named ".hex" or ".eep" that does not parse as Intel HEX is refused, as
// program-flash refuses it, and so is an IN without a single byte of data; an OUT named ".elf"
// is refused, as ELF files are only read.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "images/hex_file.h"
#include "images/image_files.h"
#include "images/memory_image.h"

namespace torvu {

namespace {

// Passes everything to the terminal and remembers whether an error was shown.
class CountingUserInterface : public UserInterface {
 public:
  explicit CountingUserInterface(UserInterface& inner) : m_inner(inner) {}
  void SetStatus(const std::string& text) override { m_inner.SetStatus(text); }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    if (request.icon == BoxIcon::Stop) ++m_errors;
    return m_inner.ShowMessageBox(request);
  }
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override {
    return m_inner.AskFileName(request);
  }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override {
    return m_inner.AskLoadAddress(proposed);
  }
  void SetWaitCursor(bool on) override { m_inner.SetWaitCursor(on); }
  int RunModal(ProgressRunner& runner) override { return m_inner.RunModal(runner); }
  void ProgressBegin(const std::string& caption, const std::string& action) override {
    m_inner.ProgressBegin(caption, action);
  }
  void ProgressPercent(int percent, const std::string& text) override { m_inner.ProgressPercent(percent, text); }
  int errors() const { return m_errors; }

 private:
  UserInterface& m_inner;
  int m_errors = 0;
};

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args) {
  std::optional<bool> fixedAnswer;
  bool json = false;
  bool eeprom = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg == "--yes") {
      fixedAnswer = true;
    } else if (arg == "--no") {
      fixedAnswer = false;
    } else if (arg == "--eeprom") {
      eeprom = true;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "torvu-cli: usage: torvu-cli convert [--yes | --no] [--eeprom] IN OUT\n");
    return 2;
  }
  if (FormatFromName(files[1]) == ImageFileFormat::Elf) {
    return UsageError("'" + files[1] + "': ELF files are read, never written; name a .hex, .eep, .srec or .bin file");
  }
  if (RefuseSpecialFile(stderr, files[0])) return 1;
  CliUserInterface terminal(fixedAnswer);
  terminal.SetJson(json);
  CountingUserInterface ui(terminal);

  MemoryImage image(eeprom);
  image.InitImage(ui, nullptr);
  const bool loaded = image.LoadImage(files[0]);
  if (!loaded || image.fileName() != files[0]) return 1;
  // As program-flash does: the text of a broken HEX file is no image.
  if (RefuseNonHex(stderr, image, "nothing was written") || ui.errors() != 0) return 1;
  // An empty file, or a HEX or S-record file without a data record, is no image: writing it
  // would leave an empty OUT that looks converted.
  if (!image.HasData()) {
    std::fprintf(stderr, "error: '%s' holds no data; nothing was written\n", files[0].c_str());
    return 1;
  }
  image.ShowImageStatus();

  const ImageFileFormat format = FormatFromName(files[1]).value_or(ImageFileFormat::Binary);
  if (!WriteImageFile(files[1], image.data(), ui, format)) return 1;
  return 0;
}

}  // namespace torvu
