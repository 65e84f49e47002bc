// The service's token file on Windows: who may read it is its access list, written here in the
// system's own notation (SDDL).
#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/system_files.h"
#include "app/win32_text.h"
#include "service/access.h"
#include "service/owner_only_file.h"
#include "temp_folder.h"

namespace torvu::service {
namespace {

namespace fs = std::filesystem;

// This user's SID as text ("S-1-5-21-...").
std::wstring UserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  wchar_t* text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  const std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Makes `path` holding `text`, with the access list `sddl` ("D:P(A;;FA;;;S-1-...)").
void MakeFile(const fs::path& path, const std::string& text, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      << Win32ErrorText(GetLastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(descriptor);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Win32ErrorText(GetLastError());
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);
}

// The access lists themselves, judged as the system hands them over: every kind of entry that
// matters, whoever the list names.
TEST(WindowsTokenFile, AnAccessListIsJudgedByWhoMayReadOrWrite) {
  const std::wstring sid = UserSid();
  const std::wstring me = L"(A;;FA;;;" + sid + L")";
  const std::wstring mine = L"O:" + sid;
  struct Case {
    const char* name;
    std::wstring sddl;
    const char* refusal;  // nullptr: taken
  } cases[] = {
      {"owner-only", mine + L"D:P" + me, nullptr},
      {"owner-reads-only", mine + L"D:P(A;;FR;;;" + sid + L")", nullptr},
      {"with-system-and-administrators", mine + L"D:P" + me + L"(A;;FA;;;SY)(A;;FA;;;BA)", nullptr},
      // Seeing the access list or the attributes is no reading of the token.
      {"others-see-list-and-attributes", mine + L"D:P" + me + L"(A;;0x20080;;;WD)", nullptr},
      // An entry only for files made inside a folder does not apply to a file; a denial only takes away.
      {"inherit-only-for-everyone", mine + L"D:P" + me + L"(A;OICIIO;FA;;;WD)", nullptr},
      {"everyone-denied", mine + L"D:P(D;;FA;;;WD)" + me, nullptr},
      {"everyone-reads", mine + L"D:P" + me + L"(A;;FR;;;WD)", "others than its owner"},
      {"users-read-data", mine + L"D:P" + me + L"(A;;0x1;;;BU)", "others than its owner"},
      {"users-write", mine + L"D:P" + me + L"(A;;FW;;;BU)", "others than its owner"},
      {"users-append", mine + L"D:P" + me + L"(A;;0x4;;;BU)", "others than its owner"},
      {"users-change-the-list", mine + L"D:P" + me + L"(A;;WD;;;BU)", "others than its owner"},
      {"everyone-generic-all", mine + L"D:P" + me + L"(A;;GA;;;WD)", "others than its owner"},
      {"authenticated-users-generic-read", mine + L"D:P" + me + L"(A;;GR;;;AU)", "others than its owner"},
      {"no-list-at-all", mine, "others than its owner"},
      {"owned-by-users", L"O:BUD:P" + me, "not owned by the user"},
      {"owned-by-the-system", L"O:SYD:P" + me, "not owned by the user"},
  };
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << c.name << ": " << Win32ErrorText(GetLastError());
    const std::string why = WhyNotOwnerOnly(descriptor);
    LocalFree(descriptor);
    if (c.refusal == nullptr) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": '" << why << "'";
    }
  }
  // A list that is there but empty lets no one in; a null list lets everyone in. (Made by hand:
  // Wine reads SDDL's NO_ACCESS_CONTROL as an empty list.)
  PSECURITY_DESCRIPTOR mineOnly = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(mine.c_str(), SDDL_REVISION_1, &mineOnly, nullptr));
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(mineOnly, &owner, &defaulted));
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, owner, FALSE));
  ACL empty{};
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
  EXPECT_EQ(WhyNotOwnerOnly(&descriptor), "") << "an empty list";
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  EXPECT_NE(WhyNotOwnerOnly(&descriptor).find("others than its owner"), std::string::npos) << "a null list";
  LocalFree(mineOnly);
}

// The token read from files the system made. What Wine keeps of a file's access list is what
// the POSIX permission bits hold (the owner and everyone), so the files here grant those two.
TEST(WindowsTokenFile, IsReadOnlyFromAFileOthersMayNotRead) {
  const testing::TempFolder folder;
  const std::string good = "0123456789abcdef-line";
  const std::wstring me = L"D:P(A;;FA;;;" + UserSid() + L")";
  struct Case {
    const char* name;
    std::string text;
    std::wstring sddl;
    const char* refusal;  // nullptr: taken
  } cases[] = {
      {"owner-only", good + "\r\n# a comment line after it\r\n", me, nullptr},
      {"blanks-around", "  " + good + " \r\n", me, nullptr},
      {"everyone-reads", good, me + L"(A;;FR;;;WD)", "others than its owner"},
      {"short", "short-token\r\n", me, "shorter than 16"},
      {"too-long", std::string(5000, 'x'), me, "longer than 4096"},
  };
  for (const Case& c : cases) {
    const fs::path path = folder.path() / c.name;
    MakeFile(path, c.text, c.sddl);
    const std::string name = Utf8FromPath(path);
    try {
      const Token token = Token::FromFile(name);
      EXPECT_EQ(c.refusal, nullptr) << c.name << " was taken";
      EXPECT_TRUE(token.Matches(good)) << c.name;
    } catch (const std::runtime_error& e) {
      ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << "the message names the file";
      EXPECT_EQ(std::string(e.what()).find(good), std::string::npos) << "the message never holds the token";
    }
  }
  // A folder and a missing file are no token files.
  for (const char* name : {".", "missing"}) {
    EXPECT_THROW(Token::FromFile(Utf8FromPath(folder.path() / name)), std::runtime_error) << name;
  }
}

// Winsock reads the addresses: the service binds off loopback only with a token.
TEST(WindowsTokenFile, LoopbackIsToldApartByWinsock) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(IsLoopback(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "10.0.0.5", "128.0.0.1", "::2", "example.org", ""}) {
    EXPECT_FALSE(IsLoopback(host)) << host;
  }
}

}  // namespace
}  // namespace torvu::service
