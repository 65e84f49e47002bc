#include "scripted_ui.h"

#include <gtest/gtest.h>

namespace torvu::testing {

void ScriptedUserInterface::SetStatus(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_texts.push_back({RecordedText::Kind::Status, text, {}});
}

void ScriptedUserInterface::SetWaitCursor(bool on) { m_waitDepth += on ? 1 : -1; }

int ScriptedUserInterface::RunModal(ProgressRunner& runner) {
  ++m_runs;
  m_lastPercent = -1;
  m_running = &runner;
  if (!runner.StartWorker()) {
    m_running = nullptr;
    return 2;
  }
  const int result = runner.FinishWorker();
  m_running = nullptr;
  m_cancelAtPercent = -1;
  return result;
}

void ScriptedUserInterface::ProgressBegin(const std::string& caption, const std::string& action) {
  std::lock_guard lock(m_mutex);
  m_progressTexts.push_back(caption + " / " + action);
}

void ScriptedUserInterface::ProgressPercent(int percent, const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_lastPercent = percent;
  m_texts.push_back({RecordedText::Kind::Progress, text, {}});
  if (m_cancelAtPercent >= 0 && percent >= m_cancelAtPercent && m_running != nullptr) m_running->RequestCancel();
}

BoxAnswer ScriptedUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(m_mutex);
  m_texts.push_back({RecordedText::Kind::Box, request.text, request});
  if (request.buttons == BoxButtons::Ok) {
    if (m_whileBoxOpen) m_whileBoxOpen(request);
    return BoxAnswer::Ok;
  }
  if (m_script.empty()) {
    ADD_FAILURE() << "unexpected question: " << request.text;
    return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;  // YesNoCancel: Cancel
  }
  const BoxAnswer answer = m_script.front();
  m_script.pop_front();
  return answer;
}

std::optional<std::string> ScriptedUserInterface::AskFileName(const FileDialogRequest& request) {
  m_fileRequests.push_back(request);
  if (m_fileNames.empty()) {
    ADD_FAILURE() << "unexpected file name prompt";
    return std::nullopt;
  }
  std::optional<std::string> name = m_fileNames.front();
  m_fileNames.pop_front();
  return name;
}

std::optional<LoadAddressAnswer> ScriptedUserInterface::AskLoadAddress(const std::string& proposed) {
  m_proposedAddresses.push_back(proposed);
  if (m_addresses.empty()) {
    ADD_FAILURE() << "unexpected Load Address question";
    return std::nullopt;
  }
  std::optional<LoadAddressAnswer> answer = m_addresses.front();
  m_addresses.pop_front();
  return answer;
}

std::optional<bool> ScriptedUserInterface::AskSelfProgramSettings(const std::string& currentVersion,
                                                                  const std::string& newVersion) {
  m_selfProgramVersions.emplace_back(currentVersion, newVersion);
  if (m_selfProgram.empty()) {
    ADD_FAILURE() << "unexpected Self-Program Settings dialog";
    return std::nullopt;
  }
  const std::optional<bool> answer = m_selfProgram.front();
  m_selfProgram.pop_front();
  return answer;
}

std::vector<std::string> ScriptedUserInterface::boxTexts() const {
  std::vector<std::string> out;
  for (const RecordedText& t : m_texts) {
    if (t.kind == RecordedText::Kind::Box) out.push_back(t.text);
  }
  return out;
}

std::vector<std::string> ScriptedUserInterface::statusTexts() const {
  std::vector<std::string> out;
  for (const RecordedText& t : m_texts) {
    if (t.kind == RecordedText::Kind::Status) out.push_back(t.text);
  }
  return out;
}

std::vector<MessageBoxRequest> ScriptedUserInterface::boxes() const {
  std::vector<MessageBoxRequest> out;
  for (const RecordedText& t : m_texts) {
    if (t.kind == RecordedText::Kind::Box) out.push_back(t.box);
  }
  return out;
}

}  // namespace torvu::testing
