// Windows has no permission bits: who may read a file is its access list. The token file is
// taken when its owner is the user the service runs as (or that user's default owner, the
// Administrators group of an elevated prompt) and its access list lets no one else read or write
// it, apart from the system itself and the Administrators, who may read any file anyway. A file
// without an access list may be read by everyone.
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/system_files.h"
#include "app/win32_text.h"
#include "service/owner_only_file.h"

namespace torvu::service {

namespace {

// Reading, writing, and changing who may: what an entry of the list must grant no one else.
constexpr DWORD kReadOrWrite =
    FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A token's user (TokenUser) or default owner (TokenOwner); empty when the system does not say.
std::vector<BYTE> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) buffer.clear();
  return buffer;
}

}  // namespace

std::string WhyNotOwnerOnly(void* descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted)) {
    return "its access list cannot be read: " + Win32ErrorText(GetLastError());
  }

  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "who this program runs as is unknown: " + Win32ErrorText(GetLastError());
  }
  const Handle tokenOwner(token);
  const std::vector<BYTE> userPart = TokenPart(token, TokenUser);
  const std::vector<BYTE> ownerPart = TokenPart(token, TokenOwner);
  if (userPart.empty() || ownerPart.empty()) return "who this program runs as is unknown: " + Win32ErrorText(GetLastError());
  const PSID user = reinterpret_cast<const TOKEN_USER*>(userPart.data())->User.Sid;
  const PSID defaultOwner = reinterpret_cast<const TOKEN_OWNER*>(ownerPart.data())->Owner;
  if (owner == nullptr || (!EqualSid(owner, user) && !EqualSid(owner, defaultOwner))) {
    return "not owned by the user the service runs as";
  }

  const std::string othersMay = "others than its owner may read or write it (icacls FILE /inheritance:r /grant:r %USERNAME%:R)";
  // Without an access list everyone may do everything.
  if (!present || list == nullptr) return othersMay;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return "its access list cannot be read: " + Win32ErrorText(GetLastError());
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // An entry only for what is made inside a folder does not apply to the file; a denial only
    // takes away.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    // Any other kind of grant (conditional, per object type) is not judged: it is refused.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return othersMay;
    const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kReadOrWrite) == 0) continue;
    const PSID who = const_cast<DWORD*>(&allowed->SidStart);
    if (EqualSid(who, owner) || EqualSid(who, user) || IsWellKnownSid(who, WinLocalSystemSid) ||
        IsWellKnownSid(who, WinBuiltinAdministratorsSid)) {
      continue;
    }
    return othersMay;
  }
  return {};
}

std::string ReadOwnerOnlyFile(const std::string& path, size_t maxBytes) {
  // A link at the last part is opened as itself, and refused below.
  const HANDLE opened = CreateFileW(PathFromUtf8(path).wstring().c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) throw std::runtime_error(Win32ErrorText(GetLastError()));
  const Handle file(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) throw std::runtime_error(Win32ErrorText(GetLastError()));
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    throw std::runtime_error("not a regular file");
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) throw std::runtime_error("its access list cannot be read: " + Win32ErrorText(error));
  const std::unique_ptr<void, decltype(&LocalFree)> descriptorOwner(descriptor, &LocalFree);
  if (const std::string why = WhyNotOwnerOnly(descriptor); !why.empty()) throw std::runtime_error(why);

  std::string text(maxBytes, '\0');
  size_t total = 0;
  DWORD got = 0;
  while (total < text.size()) {
    if (!ReadFile(file.get(), text.data() + total, static_cast<DWORD>(text.size() - total), &got, nullptr)) {
      throw std::runtime_error(Win32ErrorText(GetLastError()));
    }
    if (got == 0) break;
    total += got;
  }
  text.resize(total);
  return text;
}

}  // namespace torvu::service
