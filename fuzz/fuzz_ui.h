// The person at the machine as the fuzzers see them: nothing is shown, every question gets the
// answer the input chose, no file name and no address are given.
#pragma once

#include <optional>
#include <string>

#include "app/user_interface.h"

namespace torvu::fuzz {

class FuzzUserInterface : public UserInterface {
 public:
  explicit FuzzUserInterface(bool yes) : m_yes(yes) {}
  void SetStatus(const std::string&) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    if (request.buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (request.buttons == BoxButtons::YesNo) return m_yes ? BoxAnswer::Yes : BoxAnswer::No;
    return m_yes ? BoxAnswer::Ok : BoxAnswer::Cancel;
  }
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }

 private:
  bool m_yes;
};

// Stops the process with a message when a property does not hold: libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (false)

}  // namespace torvu::fuzz
