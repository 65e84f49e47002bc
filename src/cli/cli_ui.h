// The user-interface port on a terminal: status texts on standard output, boxes on standard
// error with their kind, questions answered by --yes/--no, at the terminal, or No. A file name
// is never asked for: a prompt takes the name preset for it, or is cancelled.
#pragma once

#include <cstdio>
#include <deque>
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
  // Runs the worker and waits for it; a bar with the percentage is drawn on a terminal. An
  // interrupting signal (interrupts.h) cancels the run as the dialog's Cancel does.
  int RunModal(ProgressRunner& runner) override;
  void ProgressBegin(const std::string& caption, const std::string& action) override;
  void ProgressPercent(int percent, const std::string& text) override;

  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
  // --yes takes the proposed address, --no cancels; at a terminal an empty line takes it.
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override;
  // The Self-Program Settings dialog as a question: both versions and the speed chosen with
  // PresetNormalSpeed; --yes updates, --no cancels, at a terminal the person says which.
  std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion) override;

  // The command that brings back a board left at a higher speed: `torvu-cli recover`.
  std::string RecoverBoardCommand() const override { return "'torvu-cli recover'"; }

  // The answer to the next file name prompt.
  void PresetFileName(std::string name) { m_presetNames.push_back(std::move(name)); }
  // Every event as one JSON object a line on the output (json_lines.h) in place of text.
  void SetJson(bool json) { m_json = json; }
  // The port every JSON event names while several boards run at once; empty: none.
  void SetBoard(std::string board) { m_board = std::move(board); }
  bool json() const { return m_json; }

  // The speed the Self-Program Settings answer takes (update-firmware --reduced: false).
  void PresetNormalSpeed(bool normal) { m_normalSpeed = normal; }

 private:
  static constexpr int kPollMs = 20;  // how soon the end of a run is seen
  void DrawBar(int percent);
  // A line typed at the terminal, without its line end; empty when there is no terminal.
  std::optional<std::string> ReadLine();
  // The answer to a question, as the terminal or the JSON line shows it.
  void Answered(const std::string& answer);

  std::deque<std::string> m_presetNames;
  std::optional<bool> m_fixedAnswer;
  bool m_normalSpeed = true;
  std::FILE* m_out;
  std::FILE* m_err;
  std::FILE* m_in;
  std::mutex m_mutex;  // the worker draws the bar and may show boxes
  std::string m_action;
  bool m_barShown = false;
  bool m_json = false;
  std::string m_board;
  int m_lastPercent = -1;
};

}  // namespace torvu
