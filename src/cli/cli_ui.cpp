/*
 * Puts the program's user-interface calls on a terminal: status lines go to the output stream,
 * boxes, prompts and the progress bar to the error stream, or, with JSON on, each event becomes
 * one JSON object on the output, tagged with m_board. The caller's thread runs RunModal while the
 * worker calls ProgressPercent and may show boxes, so those share m_mutex. m_barShown records that
 * the last error-stream line is an unfinished bar, so the next text first ends that line. A
 * question takes the fixed answer if there is one, otherwise a line typed at the terminal,
 * otherwise a default.
 */
#include "cli/cli_ui.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <string>

#include "app/control_ids.h"
#include "app/messages.h"
#include "cli/interrupts.h"
#include "cli/json_lines.h"

namespace torvu {

CliUserInterface::CliUserInterface(std::optional<bool> fixedAnswer, std::FILE* out, std::FILE* err, std::FILE* in)
    : m_fixedAnswer(fixedAnswer), m_out(out), m_err(err), m_in(in) {}

namespace {
bool IsTerminal(std::FILE* f) { return isatty(fileno(f)) != 0; }
}  // namespace

// A bar left open on the error stream is ended first, so this status line and any later bar start
// on lines of their own.
void CliUserInterface::SetStatus(const std::string& text) {
  std::lock_guard lock(m_mutex);
  if (m_json) {
    JsonObject("status", m_board).Add("text", text).Write(m_out);
    return;
  }
  if (m_barShown) {
    std::fputc('\n', m_err);
    m_barShown = false;
  }
  std::fprintf(m_out, "%s\n", text.c_str());
  std::fflush(m_out);
}

// Returns 2 when the worker cannot start. The mutex is not held while polling, because the worker
// needs it to draw the bar.
int CliUserInterface::RunModal(ProgressRunner& runner) {
  if (!runner.StartWorker()) return 2;
  // As the progress dialog polls its worker; a signal is the Cancel button.
  bool cancelled = false;
  // After the first interrupt the loop only sleeps, so RequestCancel is sent at most once. A
  // runner that cannot be cancelled keeps going until it is done.
  while (!runner.done()) {
    if (cancelled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } else if (WaitForInterrupt(kPollMs)) {
      if (runner.cancellable()) runner.RequestCancel();
      cancelled = true;
    }
  }
  const int result = runner.FinishWorker();
  std::lock_guard lock(m_mutex);
  if (m_barShown) {
    std::fputc('\n', m_err);
    std::fflush(m_err);
    m_barShown = false;
  }
  return result;
}

void CliUserInterface::ProgressBegin(const std::string& caption, const std::string& action) {
  std::lock_guard lock(m_mutex);
  (void)caption;
  m_action = action;
  // Setting -1 makes the JSON branch of DrawBar report the 0 that follows, instead of skipping it
  // as a repeat.
  m_lastPercent = -1;
  DrawBar(0);
}

void CliUserInterface::ProgressPercent(int percent, const std::string& text) {
  std::lock_guard lock(m_mutex);
  (void)text;
  DrawBar(percent);
}

// Callers already hold m_mutex. In JSON mode an unchanged percentage is dropped. In text mode the
// bar is drawn only when the error stream is a terminal, and '\r' redraws it in place. For
// example, 37 gives 37*40/100 = 14 '#' and 26 '.'.
void CliUserInterface::DrawBar(int percent) {
  if (m_json) {
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    JsonObject("progress", m_board).Add("action", m_action).Add("percent", percent).Write(m_out);
    return;
  }
  if (!IsTerminal(m_err)) return;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(m_err, "\r%s [%s%s] %3d%%", m_action.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent);
  std::fflush(m_err);
  m_barShown = true;
}

BoxAnswer CliUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(m_mutex);
  if (m_barShown) {
    std::fputc('\n', m_err);
    m_barShown = false;
  }
  // Any button set other than Ok counts as a question. A box without a question is "error" when it
  // has a Stop icon, and "info" otherwise.
  const bool question = request.buttons != BoxButtons::Ok;
  const char* kind = question ? "question" : request.icon == BoxIcon::Stop ? "error" : "info";
  if (m_json) {
    JsonObject box(question ? "question" : "box", m_board);
    box.Add("kind", kind).Add("caption", request.caption).Add("text", request.text);
    if (!request.detail.empty()) box.Add("detail", request.detail);
    box.Write(m_out);
  } else if (request.detail.empty()) {
    std::fprintf(m_err, "%s: %s\n", kind, request.text.c_str());
  } else {
    std::fprintf(m_err, "%s: %s %s\n", kind, request.text.c_str(), request.detail.c_str());
  }
  if (!question) {
    std::fflush(m_err);
    return BoxAnswer::Ok;
  }
  const bool yesNo = request.buttons == BoxButtons::YesNo || request.buttons == BoxButtons::YesNoCancel;
  // A question with a third way out (Cancel: do nothing) takes it unless Yes or No is typed
  // at the terminal: --no and a standard input that is no terminal answer Cancel.
  const bool withCancel = request.buttons == BoxButtons::YesNoCancel;
  // With only Ok and Cancel buttons, "yes" maps to Ok and "no" maps to Cancel. The prompt then
  // reads [ok/cancel], and 'c' picks Cancel through noWord.
  const BoxAnswer yes = yesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
  const BoxAnswer no = yesNo ? BoxAnswer::No : BoxAnswer::Cancel;
  const char* yesWord = yesNo ? "yes" : "ok";
  const char* noWord = yesNo ? "no" : "cancel";

  // This answer stays when the fixed answer is No, when input is not a terminal, when reading
  // stops, or when 'c' ends a Yes/No/Cancel prompt.
  BoxAnswer answer = AnswerThatGoesNoFurther(request.buttons);
  if (m_fixedAnswer) {
    if (*m_fixedAnswer) answer = yes;
  } else if (isatty(fileno(m_in)) != 0) {
    // A signal answers as the Cancel button would: the operation then ends as it does after
    // a Cancel, with the board out of programming mode.
    for (;;) {
      std::fprintf(m_err, withCancel ? "[%s/%s/cancel] " : "[%s/%s] ", yesWord, noWord);
      std::fflush(m_err);
      std::string line;
      // The line length is bounded by sizeof "cancel" (7). An interrupt or end of input closes the
      // prompt line and keeps the default answer.
      if (ReadLineUnlessInterrupted(fileno(m_in), line, sizeof "cancel") != LineRead::Line) {
        std::fputc('\n', m_err);
        break;
      }
      // Only the first letter counts, in lower case. "Y", "yes" and "yup" all mean yes. An empty
      // line or any other letter asks again.
      const char c = line.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
      if (c == yesWord[0]) {
        answer = yes;
        break;
      }
      if (c == noWord[0]) {
        answer = no;
        break;
      }
      if (withCancel && c == 'c') break;
    }
  }
  // An answer that is neither yes nor no is reported as "cancel".
  Answered(answer == yes ? yesWord : answer == no ? noWord : "cancel");
  return answer;
}

void CliUserInterface::Answered(const std::string& answer) {
  if (m_json) {
    JsonObject("answer", m_board).Add("answer", answer).Write(m_out);
    return;
  }
  std::fprintf(m_err, "answer: %s\n", answer.c_str());
  std::fflush(m_err);
}

// Without a terminal on the input stream this returns nothing without printing a prompt.
std::optional<std::string> CliUserInterface::ReadLine() {
  if (isatty(fileno(m_in)) == 0) return std::nullopt;
  std::string text;
  if (ReadLineUnlessInterrupted(fileno(m_in), text) != LineRead::Line) {
    std::fputc('\n', m_err);
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> CliUserInterface::AskFileName(const FileDialogRequest& request) {
  (void)request;
  // Preset names are used in the order they were given, one per prompt. Once they run out, every
  // prompt is cancelled.
  if (m_presetNames.empty()) return std::nullopt;
  std::string name = std::move(m_presetNames.front());
  m_presetNames.pop_front();
  return name;
}

std::optional<LoadAddressAnswer> CliUserInterface::AskLoadAddress(const std::string& proposed) {
  if (m_json) {
    JsonObject("question", m_board).Add("kind", "load-address").Add("text", "load address (hexadecimal)").Add("proposed", proposed).Write(m_out);
  } else {
    std::fprintf(m_err, "question: load address (hexadecimal) [%s]\n", proposed.c_str());
  }
  std::optional<LoadAddressAnswer> answer;
  if (m_fixedAnswer) {
    if (*m_fixedAnswer) answer = LoadAddressAnswer{proposed, true};
  } else if (isatty(fileno(m_in)) != 0) {
    std::fprintf(m_err, "address: ");
    std::fflush(m_err);
    if (const std::optional<std::string> line = ReadLine()) {
      // An empty line takes the proposed address. Longer input is cut to kLoadAddressMaxChars
      // characters. An interrupt or end of input leaves no answer, which is reported as "cancel".
      answer = LoadAddressAnswer{line->empty() ? proposed : line->substr(0, kLoadAddressMaxChars), true};
    }
  }
  Answered(answer ? answer->text : "cancel");
  return answer;
}

std::optional<bool> CliUserInterface::AskSelfProgramSettings(const std::string& currentVersion,
                                                             const std::string& newVersion) {
  // The dialog's own texts, in the language in force.
  const DialogTranslation* dialog = FindDialogTranslation(ids::self_program::kDialog);
  // Looks up a control's caption in the dialog's translation table. A missing dialog or control
  // gives an empty string, so the question still prints with blanks.
  const auto caption = [dialog](int control) -> std::string {
    if (dialog != nullptr) {
      for (const DialogItemTranslation& item : dialog->items) {
        if (item.control == control) return InLanguage(item.english, item.russian);
      }
    }
    return {};
  };
  const std::string title = dialog != nullptr ? InLanguage(dialog->englishTitle, dialog->russianTitle) : "";
  const std::string speed = caption(m_normalSpeed ? ids::self_program::kNormalSpeed : ids::self_program::kReducedSpeed);
  if (m_json) {
    JsonObject("question", m_board).Add("kind", "update-firmware").Add("caption", title).Add("current", currentVersion)
        .Add("new", newVersion).Add("speed", speed).Write(m_out);
  } else {
    std::fprintf(m_err, "question: %s\n    %s: %s\n    %s: %s\n    %s\n", title.c_str(),
                 caption(ids::self_program::kCurrentVersionLabel).c_str(), currentVersion.c_str(),
                 caption(ids::self_program::kNewVersionLabel).c_str(), newVersion.c_str(), speed.c_str());
  }
  const std::string update = caption(ids::kOk);
  const std::string cancel = caption(ids::kCancel);
  bool proceed = false;
  if (m_fixedAnswer) {
    proceed = *m_fixedAnswer;
  } else if (isatty(fileno(m_in)) != 0) {
    // 'u' updates. 'c' or no line (an interrupt or end of input) cancels. Anything else asks
    // again.
    for (;;) {
      std::fprintf(m_err, "[update/cancel] ");
      std::fflush(m_err);
      const std::optional<std::string> line = ReadLine();
      if (!line) break;
      const char c = line->empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>((*line)[0])));
      if (c == 'u') {
        proceed = true;
        break;
      }
      if (c == 'c') break;
    }
  }
  Answered(proceed ? update : cancel);
  // On proceeding, the result is the preset speed, not the answer itself; nothing means cancelled.
  if (!proceed) return std::nullopt;
  return m_normalSpeed;
}

}  // namespace torvu
