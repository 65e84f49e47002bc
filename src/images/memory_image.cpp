/*
 * MemoryImage keeps a byte vector and a parallel mark vector of the same length, reports each
 * change to its listeners as ImageChange bits, and tells the owning project when the bytes become
 * modified or are stored. Loads go through ReadImageFile. LoadImage replaces the bytes and
 * LoadImageAt merges them in, and both end in FinishLoad, which pads Flash, records the file and
 * marks every byte Loaded. Saves go through WriteImageFile and mark every byte Saved. The Command
 * methods wrap these with file prompts and the length/checksum status line. InitImage must run
 * first: without a bound interface, loads, saves and prompts return false or nothing.
 */
#include "images/memory_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/messages.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "images/boxes.h"
#include "images/elf_file.h"
#include "images/hex_file.h"
#include "app/message_ids.h"

namespace torvu {

bool IsUnspecified(const std::string& name) { return name.empty() || name == kUnspecified; }

void MemoryImage::InitImage(UserInterface& ui, ImageOwner* project) {
  m_ui = &ui;
  m_project = project;
  m_openName = kUntitled;
  m_saveName = kUntitled;
  UpdateLabel();
}

// With no interface bound, the error is dropped without a box.
void MemoryImage::ErrorBox(const std::string& text) const {
  if (m_ui != nullptr) detail::FileErrorBox(*m_ui, text);
}

void MemoryImage::SetBusy(bool busy) {
  // Setting the same state again sends no notification, so listeners only hear real transitions.
  if (m_busy == busy) return;
  m_busy = busy;
  NotifyChanged(kImageBusyChanged);
}

void MemoryImage::SetByte(size_t offset, uint8_t value) {
  // An offset past the end is ignored: no mark, no notification, and the modified flag is
  // unchanged.
  if (offset >= m_data.size()) return;
  m_data[offset] = value;
  m_marks[offset] = ImageMark::Changed;
  NotifyChanged(kImageDataChanged | kImageMarksChanged);
  MarkModified();
}

void MemoryImage::SetAllMarks(ImageMark mark) {
  std::fill(m_marks.begin(), m_marks.end(), mark);
  NotifyChanged(kImageMarksChanged);
}

// shrink_to_fit releases the storage as well as the contents. m_modified is left alone, but
// LabelText adds no '*' once the data is empty.
void MemoryImage::ClearImage() {
  m_busy = false;
  m_data.clear();
  m_data.shrink_to_fit();
  m_marks.clear();
  m_marks.shrink_to_fit();
  m_fileName = kUnspecified;
  m_loadedAsHex = false;
  m_hexProblem.clear();
  m_loadedFromElf = false;
  m_fileSignature.reset();
  NotifyChanged(kImageDataChanged | kImageMarksChanged | kImageLabelChanged | kImageBusyChanged);
}

void MemoryImage::PrepareForRead(int32_t size) {
  m_busy = false;
  // A negative size is clamped to zero, so PrepareForRead(-5) leaves an empty image.
  const size_t count = static_cast<size_t>(std::max(size, 0));
  m_data.assign(count, 0xFF);
  SetMarks(ImageMark::Invalid);
  NotifyChanged(kImageDataChanged | kImageMarksChanged | kImageBusyChanged);
  MarkModified();
  UpdateLabel();
}

void MemoryImage::SetMarks(ImageMark mark) { m_marks.assign(m_data.size(), mark); }

void MemoryImage::MarkModified() {
  // The label is refreshed only on the first transition to modified, but the project is told on
  // every call.
  if (!m_modified) {
    m_modified = true;
    UpdateLabel();
  }
  if (m_project != nullptr) m_project->OnImageModified();
}

// Each 64-bit word adds its even bytes and its odd bytes into four 16-bit lanes, so each lane
// gains at most 2 × 255 = 510 per word. The result is the byte sum truncated to 16 bits. For
// example, 10 bytes give one word through the lanes and 2 bytes through the tail loop.
uint16_t MemoryImage::ImageChecksum() const {
  // Eight bytes at a time: the bytes of a word are added in four 16-bit lanes, which are
  // emptied before they can overflow.
  const uint8_t* p = m_data.data();
  size_t left = m_data.size();
  uint64_t total = 0;
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  while (left >= 8) {
    // At most 128 words per pass keeps each lane at or below 128 × 510 = 65280, below 65536,
    // before the lanes are folded into total.
    const size_t words = std::min<size_t>(left / 8, 128);
    uint64_t lanes = 0;
    for (size_t w = 0; w < words; ++w, p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      lanes += (word & kLanes) + ((word >> 8) & kLanes);
    }
    for (int lane = 0; lane < 4; ++lane) total += (lanes >> (16 * lane)) & 0xFFFF;
    left -= words * 8;
  }
  // The 0 to 7 bytes left after the last whole word are added one at a time.
  for (; left > 0; --left) total += *p++;
  return static_cast<uint16_t>(total);
}

std::string MemoryImage::ImageStatusText() const {
  return FormatMessage(m_isEeprom ? msg::kEepromLengthChecksum : msg::kFlashLengthChecksum, length(), static_cast<unsigned>(length()),
                       static_cast<unsigned>(ImageChecksum()));
}

void MemoryImage::ShowImageStatus() const {
  if (m_ui != nullptr) m_ui->SetStatus(ImageStatusText());
}

std::string MemoryImage::LabelText() const {
  // An empty name is shown as kUnspecified.
  std::string text = m_fileName.empty() ? std::string(kUnspecified) : m_fileName;
  if (m_modified && !m_data.empty()) text += '*';
  return text;
}

void MemoryImage::UpdateLabel() const { NotifyChanged(kImageLabelChanged); }

// Clearing modified before OnImageStored lets the project see this image as clean when it decides
// whether the project is still modified.
void MemoryImage::FinishLoad(const std::string& path) {
  // Flash holds whole 16-bit words.
  if (!m_isEeprom && m_data.size() % 2 != 0) m_data.push_back(0xFF);
  m_fileName = path;
  m_modified = false;
  SetMarks(ImageMark::Loaded);
  if (m_project != nullptr) m_project->OnImageStored();
  NotifyChanged(kImageDataChanged | kImageMarksChanged | kImageLabelChanged);
}

bool MemoryImage::LoadImage(const std::string& path) {
  if (path == kUnspecified) {
    ClearImage();
    return true;
  }
  UserInterface* ui = m_ui;
  if (ui == nullptr) return false;
  ImageFileData file = ReadImageFile(path, *ui, memory());
  switch (file.outcome) {
    case ReadOutcome::Read: break;
    // CannotOpen and Refused were already reported by the reader; true with the image unchanged.
    // NoReadBuffer is the one false result.
    case ReadOutcome::CannotOpen: return true;
    case ReadOutcome::Refused: return true;
    case ReadOutcome::NoReadBuffer: return false;
    case ReadOutcome::NoCopyBuffer: ErrorBox(LookupMessage(msg::kCannotLoadFile)); return true;
  }
  // ClearImage resets the HEX, ELF and signature state, so each of them reflects only this file.
  ClearImage();
  m_data = std::move(file.bytes);
  m_loadedAsHex = file.format == ImageFileFormat::IntelHex;
  m_hexProblem = std::move(file.hexProblem);
  m_loadedFromElf = file.format == ImageFileFormat::Elf;
  m_fileSignature = file.signature;
  FinishLoad(path);
  return true;
}

bool MemoryImage::ReloadImage() {
  if (IsUnspecified(m_fileName)) {
    ClearImage();
    return true;
  }
  const std::string name = m_fileName;
  ClearImage();
  // The name is restored after ClearImage, so if the load then fails the label still shows the
  // file.
  m_fileName = name;  // still named when the file has gone
  UpdateLabel();
  return LoadImage(name);
}

bool MemoryImage::LoadImageAt(const std::string& path) {
  // Load At only adds to an image that already holds bytes.
  if (m_data.empty()) return false;
  if (path == kUnspecified) {
    ClearImage();
    return true;
  }
  if (m_ui == nullptr) return false;
  ImageFileData file = ReadImageFile(path, *m_ui, memory());
  switch (file.outcome) {
    case ReadOutcome::Read: break;
    case ReadOutcome::CannotOpen: return true;
    case ReadOutcome::Refused: return true;
    case ReadOutcome::NoReadBuffer: return false;
    case ReadOutcome::NoCopyBuffer: return false;
  }
  const size_t block = file.bytes.size();
  const std::optional<LoadAddressAnswer> answer =
      m_ui->AskLoadAddress(FormatText("%04X", static_cast<unsigned>(length())));
  if (!answer) {
    ErrorBox(LookupMessage(msg::kCannotLoadFile));
    return true;
  }
  // A negative address, or one that would carry the block past the 16 MiB an image can hold,
  // must not index the image: refused like a cancelled merge.
  const long long address = ParseLoadAddress(answer->text, answer->hexadecimal);
  // The negative check comes first so the unsigned conversion cannot wrap. Any block that ends
  // past kMaxImageSize is refused.
  if (address < 0 || static_cast<unsigned long long>(address) + block > kMaxImageSize) {
    ErrorBox(LookupMessage(msg::kCannotLoadFile));
    return true;
  }
  const size_t at = static_cast<size_t>(address);
  // Overwriting bytes already there is not done by Enter alone; No is a cancel, not a failure.
  if (at < m_data.size() && !AskYesNo(*m_ui, BoxOwner::MainWindow, LookupMessage(msg::kFileWillOverlap),
                                      LookupMessage(msg::kProgramTitle), BoxIcon::Question, BoxAnswer::No)) {
    return false;
  }
  try {
    // The gap between the old end and `at` is filled with 0xFF. On bad_alloc the bytes are left as
    // they were.
    if (at + block > m_data.size()) m_data.resize(at + block, 0xFF);
  } catch (const std::bad_alloc&) {
    ErrorBox(LookupMessage(msg::kNotEnoughMemory));
    return false;
  }
  std::copy(file.bytes.begin(), file.bytes.end(), m_data.begin() + static_cast<std::ptrdiff_t>(at));
  // m_loadedAsHex and m_hexProblem keep their values from the earlier load; the signature is
  // replaced only by an ELF file.
  m_loadedFromElf = file.format == ImageFileFormat::Elf;
  if (m_loadedFromElf) m_fileSignature = file.signature;
  // FinishLoad names the image after the merged file and marks every byte Loaded, not only the
  // merged block.
  FinishLoad(path);
  return true;
}

bool MemoryImage::SaveImage() {
  if (m_ui == nullptr) return false;
  // The format comes from m_fileName. On a failed write, modified and the marks stay as they were.
  if (!WriteImageFile(m_fileName, m_data, *m_ui)) return false;
  m_modified = false;
  if (m_project != nullptr) m_project->OnImageStored();
  SetMarks(ImageMark::Saved);
  NotifyChanged(kImageMarksChanged | kImageLabelChanged);
  return true;
}

// True is returned after a failed write too; only missing data or a cancelled prompt give false.
bool MemoryImage::SaveImageAs() {
  if (m_data.empty()) return false;
  const std::optional<std::string> name = AskSaveName();
  if (!name) return false;
  const std::string previous = m_fileName;
  m_fileName = *name;
  UpdateLabel();
  // A file that could not be written does not become the image's file.
  if (!SaveImage()) {
    m_fileName = previous;
    UpdateLabel();
  } else {
    // Once written elsewhere, the image's file is no longer the ELF file, so a later Save writes
    // in place.
    m_loadedFromElf = false;
  }
  return true;
}

std::optional<std::string> MemoryImage::AskName(FileDialogKind kind, const char* flashFilter, std::string& remembered) {
  if (m_ui == nullptr) return std::nullopt;
  FileDialogRequest request;
  request.kind = kind;
  // The EEPROM filter depends on the dialog kind; the Flash filter comes from the caller.
  const char* eepromFilter = kind == FileDialogKind::Open ? kEepromOpenFilter : kEepromFilter;
  request.filters = ParseFilterList(m_isEeprom ? eepromFilter : flashFilter);
  request.defaultExtension = m_isEeprom ? kEepromDefaultExtension : kFlashDefaultExtension;
  request.initialName = remembered;
  std::optional<std::string> name = m_ui->AskFileName(request);
  // The remembered name changes only when a name is accepted.
  if (name) remembered = *name;
  return name;
}

std::optional<std::string> MemoryImage::AskOpenName() { return AskName(FileDialogKind::Open, kFlashOpenFilter, m_openName); }

std::optional<std::string> MemoryImage::AskSaveName() { return AskName(FileDialogKind::Save, kFlashSaveFilter, m_saveName); }

void MemoryImage::LoadCommand() {
  const std::optional<std::string> path = AskOpenName();
  if (path && LoadImage(*path)) ShowImageStatus();
}

void MemoryImage::LoadAtCommand() {
  const std::optional<std::string> path = AskOpenName();
  if (path && LoadImageAt(*path)) ShowImageStatus();
}

void MemoryImage::ReloadCommand() {
  if (ReloadImage()) ShowImageStatus();
}

void MemoryImage::SaveCommand() {
  if (!m_data.empty()) {
    // An ELF file is never overwritten with an image: Save asks for a file to write.
    if (IsUnspecified(m_fileName) || m_loadedFromElf || HasElfName(m_fileName)) {
      SaveImageAs();
    } else {
      SaveImage();
    }
  }
  // The status line is refreshed even when there was nothing to save.
  ShowImageStatus();
}

void MemoryImage::SaveAsCommand() {
  if (SaveImageAs()) ShowImageStatus();
}

void MemoryImage::CloseCommand() { ClearImage(); }

}  // namespace torvu
