// The in-memory copy of one memory of the target part (Flash or EEPROM): its bytes, the file
// they came from, whether they differ from that file, and one mark per byte that tells what
// last happened to the byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/user_interface.h"
#include "images/image_files.h"
#include "images/huge_pages.h"
#include "images/listeners.h"

namespace torvu {

// What an image tells the one who owns it (the project): its bytes changed, or it was loaded
// or saved.
class ImageOwner {
 public:
  virtual void OnImageModified() = 0;
  virtual void OnImageStored() = 0;

 protected:
  ~ImageOwner() = default;
};
class UserInterface;

enum class ImageMark : uint8_t {
  Loaded = 0,      // loaded from a file
  Saved = 1,       // written to a file
  Programmed = 2,  // written to the device
  Verified = 3,    // matched the device
  Read = 4,        // read from the device
  Invalid = 5,     // not read yet, or did not match on verify
  Changed = 6,     // edited in the preview or incremented as a serial number
};

// The colour a preview draws a byte in, as 0xBBGGRR.
constexpr uint32_t MarkColour(ImageMark mark) {
  switch (mark) {
    case ImageMark::Loaded: return 0x000000;
    case ImageMark::Saved: return 0x800000;
    case ImageMark::Programmed: return 0xFF0000;
    case ImageMark::Verified: return 0x008000;
    case ImageMark::Read: return 0x006000;
    case ImageMark::Invalid: return 0x0000FF;
    case ImageMark::Changed: return 0xFF00FF;
  }
  return 0x000000;
}

// What changed, as bits, for the listeners.
enum ImageChange : unsigned {
  kImageDataChanged = 1,   // bytes or length (the main window's enable state may follow)
  kImageMarksChanged = 2,  // marks only
  kImageLabelChanged = 4,  // file name or modified flag: the label text
  kImageBusyChanged = 8,
};

class MemoryImage {
 public:
  explicit MemoryImage(bool isEeprom) : m_isEeprom(isEeprom) {}
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // Binds the image to the interface that shows its boxes and to the project that owns it
  // (may be null), and updates the label. The file dialogs start with "Untitled".
  void InitImage(UserInterface& ui, ImageOwner* project);

  // Listeners are called after a change, on the thread that made it; a worker that changes
  // bytes through MutableData/MutableMarks calls NotifyChanged once it is done.
  int AddListener(std::function<void(unsigned changes)> listener) { return m_listeners.Add(std::move(listener)); }
  void RemoveListener(int id) { m_listeners.Remove(id); }
  void NotifyChanged(unsigned changes) const { m_listeners.Notify(changes); }

  bool isEeprom() const { return m_isEeprom; }
  ImageMemory memory() const { return m_isEeprom ? ImageMemory::Eeprom : ImageMemory::Flash; }
  bool busy() const { return m_busy; }
  bool modified() const { return m_modified; }
  int32_t length() const { return static_cast<int32_t>(m_data.size()); }
  bool HasData() const { return !m_data.empty(); }
  const std::string& fileName() const { return m_fileName; }
  // The last load parsed its file as Intel HEX (false after a binary load or a fallback).
  bool loadedAsHex() const { return m_loadedAsHex; }
  // Why the last file loaded was not taken as Intel HEX ("line 3: wrong checksum"); empty
  // when it was, or when it was named as binary.
  const std::string& hexProblem() const { return m_hexProblem; }
  // The signature of the part the loaded ELF file was built for (its .signature bytes, in the
  // order the part answers them); empty for every other file.
  const std::optional<std::array<uint8_t, 3>>& fileSignature() const { return m_fileSignature; }
  // The file was read as an ELF file, which is never written back.
  bool loadedFromElf() const { return m_loadedFromElf; }
  std::span<const uint8_t> data() const { return m_data; }
  std::span<const ImageMark> marks() const { return m_marks; }
  std::span<uint8_t> MutableData() { return m_data; }
  std::span<ImageMark> MutableMarks() { return m_marks; }

  // A device operation works on the image while busy is set.
  void SetBusy(bool busy);
  // An edit of one byte: the byte takes the Changed mark and the image becomes modified.
  void SetByte(size_t offset, uint8_t value);
  // Every mark becomes `mark`.
  void SetAllMarks(ImageMark mark);

  // Empties the image and forgets its file; `modified` keeps its value.
  void ClearImage();
  // `size` bytes of 0xFF, all Invalid, modified; the file name stays for a later Save.
  void PrepareForRead(int32_t size);
  void MarkModified();
  // The sum of all bytes modulo 65536.
  uint16_t ImageChecksum() const;
  // Message 1041 (Flash) or 1074 (EEPROM) with length and checksum, on the status line.
  void ShowImageStatus() const;
  std::string ImageStatusText() const;

  // Loads a file in place of the contents; "[Unspecified]" just empties the image. False
  // only when the file could not be taken into memory; an unreadable file is reported and
  // gives true with the image unchanged.
  bool LoadImage(const std::string& path);
  // Loads the named file again; without one the image is emptied.
  bool ReloadImage();
  // Merges a file into the contents at an address the person chooses. False, with nothing
  // changed, also when the person declines to overwrite bytes already there.
  bool LoadImageAt(const std::string& path);
  // Writes the contents to the file name; false (reported) when the file cannot be written.
  bool SaveImage();
  // Asks for a file name and saves there; false without data or when cancelled.
  bool SaveImageAs();

  // The file name, "[Unspecified]" without one, and "*" when modified with data.
  std::string LabelText() const;
  void UpdateLabel() const;

  // The commands of the image's group (menu items and buttons), each ending as the main
  // window ends it: the status line shows length and checksum where the command does.
  void LoadCommand();
  void LoadAtCommand();
  void ReloadCommand();
  void SaveCommand();
  void SaveAsCommand();
  void CloseCommand();

  // The open and save prompts of this image (filters, default extension, last name).
  std::optional<std::string> AskOpenName();
  std::optional<std::string> AskSaveName();

 private:
  // The file prompt of a Load (Open) or Save As; the name chosen is offered the next time.
  std::optional<std::string> AskName(FileDialogKind kind, const char* flashFilter, std::string& remembered);
  // Load steps after the bytes are in: pad, take the file name, clear modified, mark Loaded.
  void FinishLoad(const std::string& path);
  void ErrorBox(const std::string& text) const;
  // One mark for every byte of data, without notifying.
  void SetMarks(ImageMark mark);

  bool m_busy = false;
  const bool m_isEeprom;
  std::string m_openName = "Untitled";  // the open dialog remembers the last file
  std::string m_saveName = "Untitled";
  ImageOwner* m_project = nullptr;
  bool m_modified = false;
  std::string m_fileName = "[Unspecified]";
  bool m_loadedAsHex = false;
  std::string m_hexProblem;
  bool m_loadedFromElf = false;
  std::optional<std::array<uint8_t, 3>> m_fileSignature;
  UserInterface* m_ui = nullptr;
  ImageBytes m_data;
  std::vector<ImageMark, detail::HugePageAllocator<ImageMark>> m_marks;
  ListenerList<unsigned> m_listeners;
};

// True for an empty name and for "[Unspecified]": the image or project has no file.
bool IsUnspecified(const std::string& name);

}  // namespace torvu
