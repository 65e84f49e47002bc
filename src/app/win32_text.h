// Windows only: text at the system boundary. The program's text is UTF-8; Windows takes and
// gives UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace torvu {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's text for a Win32 error code, in UTF-8, without the line end.
std::string Win32ErrorText(DWORD error);

}  // namespace torvu
