// The user-interface port on a terminal: status texts on standard output, boxes on standard
// error with their kind, questions answered by --yes/--no, at the terminal, or No.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "app/user_interface.h"

namespace torvu {

class CliUserInterface : public UserInterface {
 public:
  // `fixedAnswer`: true answers Yes/OK to every question, false No/Cancel; empty asks.
  CliUserInterface(std::optional<bool> fixedAnswer, std::FILE* out = stdout, std::FILE* err = stderr,
                   std::FILE* in = stdin);

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void SetWaitCursor(bool) override {}
  // Runs the worker and waits for it; a bar with the percentage is drawn on a terminal.
  int RunModal(ProgressRunner& runner) override;
  void ProgressBegin(const std::string& caption, const std::string& action) override;
  void ProgressPercent(int percent, const std::string& text) override;

 private:
  void DrawBar(int percent);

  std::optional<bool> m_fixedAnswer;
  std::FILE* m_out;
  std::FILE* m_err;
  std::FILE* m_in;
  std::mutex m_mutex;  // the worker draws the bar and may show boxes
  std::string m_action;
  bool m_barShown = false;
};

}  // namespace torvu
