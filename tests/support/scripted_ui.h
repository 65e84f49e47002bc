// A user interface for tests: records every text in the order it was produced and answers
// each question from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/user_interface.h"

namespace torvu::testing {

struct RecordedText {
  enum class Kind { Status, Box } kind;
  std::string text;
  MessageBoxRequest box;  // for Kind::Box
};

class ScriptedUserInterface : public UserInterface {
 public:
  // Answers in the order questions are asked; a question beyond the script fails the test.
  void Answer(BoxAnswer answer) { m_script.push_back(answer); }

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;

  const std::vector<RecordedText>& texts() const { return m_texts; }
  std::vector<std::string> statusTexts() const;
  std::vector<MessageBoxRequest> boxes() const;
  bool scriptUsedUp() const { return m_script.empty(); }

 private:
  std::deque<BoxAnswer> m_script;
  std::vector<RecordedText> m_texts;
};

}  // namespace torvu::testing
