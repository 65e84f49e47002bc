// The user-interface port on a terminal: status texts on standard output, boxes on standard
// error with their kind, questions answered by --yes/--no, at the terminal, or No.
#pragma once

#include <cstdio>
#include <optional>

#include "app/user_interface.h"

namespace torvu {

class CliUserInterface : public UserInterface {
 public:
  // `fixedAnswer`: true answers Yes/OK to every question, false No/Cancel; empty asks.
  CliUserInterface(std::optional<bool> fixedAnswer, std::FILE* out = stdout, std::FILE* err = stderr,
                   std::FILE* in = stdin);

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;

 private:
  std::optional<bool> m_fixedAnswer;
  std::FILE* m_out;
  std::FILE* m_err;
  std::FILE* m_in;
};

}  // namespace torvu
