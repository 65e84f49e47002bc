// The durable save on Windows: the new content goes to a hidden temporary file in the target's
// folder, FlushFileBuffers takes it to the disk, and MoveFileExW replaces the target with it
// (MOVEFILE_WRITE_THROUGH: the call returns once the move itself is on the disk). A failed
// write leaves the old file whole and removes the temporary file. A file the person made
// read-only is not replaced. Names go to the system as UTF-16.
//
// Windows has no FIFOs or device nodes among ordinary files and a save does not follow
// symbolic links specially here: the target is replaced as a file.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "app/atomic_file.h"
#include "app/win32_text.h"

namespace torvu {

namespace {

// Content given whole is written in pieces of this size.
constexpr size_t kPieceSize = 1024 * 1024;
// The target's name in a temporary file's name is cut here, so the whole stays a valid name.
constexpr size_t kMaxNameInTemporary = 200;

// Closes a handle when it goes.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// The reason of a failed save: the usual ones in the words the POSIX build uses, so a person
// reads the same on either system; any other as the system words it.
std::string FailureText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    case ERROR_WRITE_PROTECT: return std::strerror(EROFS);
    default: return Win32ErrorText(error);
  }
}

std::string WriteAll(HANDLE file, const std::function<std::string_view()>& next) {
  for (;;) {
    const std::string_view piece = next();
    if (piece.empty()) return {};
    size_t written = 0;
    while (written < piece.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(piece.size() - written, 1u << 30));
      DWORD moved = 0;
      if (!WriteFile(file, piece.data() + written, chunk, &moved, nullptr)) return FailureText(GetLastError());
      written += moved;
    }
  }
}

// A name for the temporary file that no other save of this process or another one uses.
std::wstring TemporaryName(const std::filesystem::path& folder, const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::wstring name = L".";
  name += target.filename().wstring().substr(0, kMaxNameInTemporary);
  name += L".torvu-";
  const unsigned long long tag = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                                 (GetTickCount64() << 8) ^ counter.fetch_add(1);
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned long long rest = tag;
  for (int i = 0; i < 6; ++i) {
    name += kDigits[rest % 36];
    rest /= 36;
  }
  return (folder / name).wstring();
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
  size_t at = 0;
  return WriteFileAtomically(target, [content, &at]() {
    const std::string_view piece = content.substr(at, kPieceSize);
    at += piece.size();
    return piece;
  });
}

std::string WriteFileAtomically(const std::filesystem::path& target, const std::function<std::string_view()>& next) {
  const std::wstring wideTarget = target.wstring();
  const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::strerror(EISDIR);
    if (attributes & FILE_ATTRIBUTE_READONLY) return std::strerror(EACCES);
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");

  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryName(folder, target);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return FailureText(GetLastError());
  }
  if (file == INVALID_HANDLE_VALUE) return FailureText(ERROR_FILE_EXISTS);

  std::string error;
  {
    HandleCloser closer{file};
    try {
      error = WriteAll(file, next);
    } catch (...) {
      CloseHandle(file);
      closer.handle = INVALID_HANDLE_VALUE;
      DeleteFileW(temporary.c_str());
      throw;
    }
    // The data must be on the disk before the name points at it.
    if (error.empty() && !FlushFileBuffers(file)) error = FailureText(GetLastError());
  }
  // The temporary file was hidden; the saved file keeps the attributes of the one it replaces.
  if (error.empty()) {
    SetFileAttributesW(temporary.c_str(),
                       attributes != INVALID_FILE_ATTRIBUTES ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  if (error.empty() &&
      !MoveFileExW(temporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = FailureText(GetLastError());
  }
  if (!error.empty()) DeleteFileW(temporary.c_str());
  return error;
}

}  // namespace torvu
