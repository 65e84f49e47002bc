// The terminal's answers when nobody can be asked: a file name only when one was preset, the
// Load Address question as --yes/--no say.
#include "cli/cli_ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace torvu {
namespace {

// Three temporary files serve as standard output, error and input, so each test can read back what
// the interface wrote without a terminal. The destructor closes all three.
struct Streams {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();  // no terminal
  ~Streams() {
    std::fclose(out);
    std::fclose(err);
    std::fclose(in);
  }
  // Rewinds the error file and reads it byte by byte up to EOF. The text returned is therefore
  // everything written to it so far, whatever the file position was before.
  std::string Err() const {
    std::rewind(err);
    std::string text;
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST(CliUserInterface, FileNamesOnlyWhenPreset) {
  Streams s;
  CliUserInterface ui(true, s.out, s.err, s.in);
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  EXPECT_FALSE(ui.AskFileName(request).has_value()) << "even --yes does not invent a name";
  ui.PresetFileName("/tmp/a.hex");
  EXPECT_EQ(ui.AskFileName(request), "/tmp/a.hex");
  EXPECT_FALSE(ui.AskFileName(request).has_value()) << "a preset name answers once";
}

TEST(CliUserInterface, LoadAddressFollowsTheFixedAnswer) {
  struct Case {
    std::optional<bool> fixedAnswer;
    std::optional<std::string> address;
  };
  // Each case pairs the fixed answer with the expected text. True accepts the offered "0100",
  // while false and no fixed answer both give no answer at all.
  const Case cases[] = {{true, "0100"}, {false, std::nullopt}, {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    Streams s;
    CliUserInterface ui(c.fixedAnswer, s.out, s.err, s.in);
    const std::optional<LoadAddressAnswer> answer = ui.AskLoadAddress("0100");
    ASSERT_EQ(answer.has_value(), c.address.has_value());
    if (answer) {
      EXPECT_EQ(answer->text, *c.address);
      EXPECT_TRUE(answer->hexadecimal);
    }
    // Checked in every case, including those that give no answer.
    EXPECT_NE(s.Err().find("load address"), std::string::npos) << "the question is shown";
  }
}

TEST(CliUserInterface, OkCancelQuestion) {
  Streams s;
  CliUserInterface yes(true, s.out, s.err, s.in);
  EXPECT_TRUE(AskOkCancel(yes, BoxOwner::MainWindow, "go?", "caption", BoxIcon::Question, BoxAnswer::Ok));
  // Both interfaces write to the same error file, so Err() afterwards holds both answers. The
  // search only needs the second one's cancel.
  CliUserInterface no(false, s.out, s.err, s.in);
  EXPECT_FALSE(AskOkCancel(no, BoxOwner::MainWindow, "go?", "caption", BoxIcon::Question, BoxAnswer::Ok));
  EXPECT_NE(s.Err().find("answer: cancel"), std::string::npos);
}

}  // namespace
}  // namespace torvu
