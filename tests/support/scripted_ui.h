// A user interface for tests: records every text in the order it was produced and answers
// each question from a script.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

  // The answer to the next file name prompt; std::nullopt cancels it.
  void AnswerFileName(std::optional<std::string> name) { m_fileNames.push_back(std::move(name)); }
  // The answer to the next Load Address question; std::nullopt cancels it.
  void AnswerLoadAddress(std::optional<LoadAddressAnswer> answer) { m_addresses.push_back(std::move(answer)); }
  // The answer to the next Self-Program Settings dialog: true normal speed, false reduced,
  // std::nullopt Cancel.
  void AnswerSelfProgram(std::optional<bool> normalSpeed) { m_selfProgram.push_back(normalSpeed); }

  // Runs while a box with an OK button alone is open, as the person would act before closing
  // it (switch the board off and on, say).
  void WhileBoxIsOpen(std::function<void(const MessageBoxRequest&)> act) { m_whileBoxOpen = std::move(act); }

  void SetStatus(const std::string& text) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void SetWaitCursor(bool on) override;
  // Runs the worker on its own thread and waits for it.
  int RunModal(ProgressRunner& runner) override;
  void ProgressBegin(const std::string& caption, const std::string& action) override;
  void ProgressPercent(int percent, const std::string& text) override;

  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override;
  std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion) override;
  // The current and new version each Self-Program Settings dialog showed.
  const std::vector<std::pair<std::string, std::string>>& selfProgramVersions() const { return m_selfProgramVersions; }

  bool waitCursor() const { return m_waitDepth > 0; }
  int runs() const { return m_runs; }
  // Caption and action text of each operation run, and the last percentage shown.
  const std::vector<std::string>& progressTexts() const { return m_progressTexts; }
  int lastPercent() const { return m_lastPercent; }
  const std::vector<FileDialogRequest>& fileRequests() const { return m_fileRequests; }
  const std::vector<std::string>& proposedAddresses() const { return m_proposedAddresses; }
  // The operation run next is cancelled once its progress reaches `percent`.
  void CancelAtPercent(int percent) { m_cancelAtPercent = percent; }

  const std::vector<RecordedText>& texts() const { return m_texts; }
  std::vector<std::string> statusTexts() const;
  std::vector<MessageBoxRequest> boxes() const;
  bool scriptUsedUp() const {
    return m_script.empty() && m_fileNames.empty() && m_addresses.empty() && m_selfProgram.empty();
  }
  // The texts of every box, in order.
  std::vector<std::string> boxTexts() const;
  void Clear() { m_texts.clear(); m_fileRequests.clear(); m_proposedAddresses.clear(); }

 private:
  std::function<void(const MessageBoxRequest&)> m_whileBoxOpen;
  std::deque<BoxAnswer> m_script;
  std::deque<std::optional<std::string>> m_fileNames;
  std::deque<std::optional<LoadAddressAnswer>> m_addresses;
  std::deque<std::optional<bool>> m_selfProgram;
  std::vector<std::pair<std::string, std::string>> m_selfProgramVersions;
  std::vector<RecordedText> m_texts;
  std::vector<std::string> m_progressTexts;
  std::mutex m_mutex;  // the worker records texts too
  ProgressRunner* m_running = nullptr;
  int m_cancelAtPercent = -1;
  int m_lastPercent = -1;
  int m_waitDepth = 0;
  int m_runs = 0;
  std::vector<FileDialogRequest> m_fileRequests;
  std::vector<std::string> m_proposedAddresses;
};

}  // namespace torvu::testing
