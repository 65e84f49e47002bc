// A user interface for tests: records every text in the order it was produced and answers
// each question from a script.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/user_interface.h"

namespace torvu::testing {

struct RecordedText {
  enum class Kind { Status, Box, Progress } kind;
  std::string text;
  MessageBoxRequest box;  // for Kind::Box
};

class ScriptedUserInterface : public UserInterface {
 public:
  // Answers in the order questions are asked; a question beyond the script fails the test.
  void Answer(BoxAnswer answer) { m_script.push_back(answer); }

  // The operation run next is cancelled once its progress reaches `percent`.
  void CancelAtPercent(int percent) { m_cancelAtPercent = percent; }

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void SetWaitCursor(bool on) override;
  // Runs the worker on its own thread and waits for it.
  int RunModal(ProgressRunner& runner) override;
  void ProgressBegin(const std::string& caption, const std::string& action) override;
  void ProgressPercent(int percent, const std::string& text) override;

  bool waitCursor() const { return m_waitDepth > 0; }
  int runs() const { return m_runs; }
  // Caption and action text of each operation run, and the last percentage shown.
  const std::vector<std::string>& progressTexts() const { return m_progressTexts; }
  int lastPercent() const { return m_lastPercent; }

  const std::vector<RecordedText>& texts() const { return m_texts; }
  std::vector<std::string> statusTexts() const;
  std::vector<MessageBoxRequest> boxes() const;
  bool scriptUsedUp() const { return m_script.empty(); }

 private:
  std::deque<BoxAnswer> m_script;
  std::vector<RecordedText> m_texts;
  std::vector<std::string> m_progressTexts;
  std::mutex m_mutex;  // the worker records texts too
  ProgressRunner* m_running = nullptr;
  int m_cancelAtPercent = -1;
  int m_lastPercent = -1;
  int m_waitDepth = 0;
  int m_runs = 0;
};

}  // namespace torvu::testing
