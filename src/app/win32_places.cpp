// Where the program keeps things on Windows: the settings in the roaming application data
// folder (%APPDATA%\TORVU\torvu.ini), port numbers as the system's COM ports, and file names
// handed to the system as UTF-16.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it builds on
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/settings_store.h"
#include "app/system_files.h"
#include "app/win32_text.h"

namespace torvu {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string Win32ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide({buffer, length}) : "error " + std::to_string(error);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

std::filesystem::path SettingsStore::DefaultPath() {
  // %APPDATA% first (a test or a portable setup may point it elsewhere), then the folder the
  // shell names.
  std::filesystem::path base;
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && appData[0] != L'\0') {
    base = appData;
  } else {
    wchar_t* known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK) base = known;
    CoTaskMemFree(known);
  }
  return base / L"TORVU" / L"torvu.ini";
}

std::string DefaultPortPath(int port) {
  if (port <= 0) return {};
  // The device namespace reaches COM10 and up as well as COM1 to COM9.
  return "\\\\.\\COM" + std::to_string(port);
}

int OpenForReading(const std::string& name) {
  return _wopen(WideFromUtf8(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "localhost";
  return Utf8FromWide(std::wstring_view(name, size));
}

const char* NullDevice() { return "NUL"; }

}  // namespace torvu
