#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvu {
namespace {

struct ParseCase {
  const char* name;
  const char* text;
  const char* before;  // the project path in effect before the command line
  const char* path;
  const char* option;
  bool autoProgram;
  bool quiet;
};

const ParseCase kParseCases[] = {
    {"NothingKeepsUnspecified", "\"/usr/bin/torvu\"", "[Unspecified]", "[Unspecified]", "", false, false},
    {"NothingKeepsRecent", "\"/usr/bin/torvu\"", "/p/recent.qx2", "/p/recent.qx2", "", false, false},
    {"QuotedPathOnly", "\"/usr/bin/torvu\" \"/p/my project.qx2\"", "[Unspecified]", "/p/my project.qx2", "", false,
     false},
    {"QuotedPathReplacesRecent", "\"torvu\" \"/p/b.qx2\"", "/p/a.qx2", "/p/b.qx2", "", false, false},
    {"QuietOption", "\"torvu\" \"/p/my.qx2\" -quietautoprogram", "[Unspecified]", "/p/my.qx2", "-quietautoprogram",
     true, true},
    {"AutoOption", "\"torvu\" \"/p/my.qx2\" -autoprogram", "[Unspecified]", "/p/my.qx2", "-autoprogram", true, false},
    {"TrailingBlankNotRecognised", "\"torvu\" \"/p/my.qx2\" -quietautoprogram ", "[Unspecified]", "/p/my.qx2",
     "-quietautoprogram ", false, false},
    {"CapitalsNotRecognised", "\"torvu\" \"/p/my.qx2\" -QuietAutoProgram", "[Unspecified]", "/p/my.qx2",
     "-QuietAutoProgram", false, false},
    {"UnquotedPath", "\"torvu\" /p/my.qx2", "[Unspecified]", "/p/my.qx2", "", false, false},
    {"UnquotedPathSwallowsOption", "\"torvu\" /p/my.qx2 -autoprogram", "[Unspecified]", "/p/my.qx2 -autoprogram", "",
     false, false},
    {"UnquotedProgramPath", "torvu /p/my.qx2", "[Unspecified]", "/p/my.qx2", "", false, false},
    {"UnquotedProgramPathAlone", "torvu", "/p/recent.qx2", "/p/recent.qx2", "", false, false},
    {"QuotedPathWithoutClosingQuote", "\"torvu\" \"/p/my.qx2", "[Unspecified]", "/p/my.qx2", "", false, false},
    {"OneCharacterAfterQuoteIsNoOption", "\"torvu\" \"/p/my.qx2\" ", "[Unspecified]", "/p/my.qx2", "", false, false},
    {"CharacterAfterQuoteSkippedWhateverItIs", "\"torvu\" \"/p/my.qx2\"x-autoprogram", "[Unspecified]", "/p/my.qx2",
     "-autoprogram", true, false},
    {"OptionWithoutProject", "\"torvu\" \"[Unspecified]\" -autoprogram", "/p/a.qx2", "[Unspecified]", "-autoprogram",
     false, false},
    {"ProgramPathWithoutClosingQuote", "\"/usr/bin/torvu /p/my.qx2", "[Unspecified]", "[Unspecified]", "", false,
     false},
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesPathOptionAndRun) {
  const ParseCase& c = GetParam();
  const CommandLineRequest request = ParseCommandLine(c.text, c.before);
  EXPECT_EQ(request.projectPath, c.path);
  EXPECT_EQ(request.option, c.option);
  EXPECT_EQ(request.autoProgram, c.autoProgram);
  EXPECT_EQ(request.quiet, c.quiet);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// argv as the shell hands it over, through the rebuilt text, to what the parser makes of it.
TEST(RebuildCommandLineTest, ArgumentsReachTheParserAsIntended) {
  struct Case {
    std::vector<const char*> argv;
    const char* text;
    const char* path;
    bool autoProgram;
    bool quiet;
  };
  const Case cases[] = {
      {{"/usr/bin/torvu"}, "\"/usr/bin/torvu\"", "[Unspecified]", false, false},
      {{"torvu", "my.qx2", "-quietautoprogram"}, "\"torvu\" \"my.qx2\" -quietautoprogram", "my.qx2", true, true},
      {{"torvu", "my project.qx2", "-autoprogram"}, "\"torvu\" \"my project.qx2\" -autoprogram", "my project.qx2", true,
       false},
      // One argument holding a path and an option is one path, as an unquoted line is.
      {{"torvu", "my.qx2 -autoprogram"}, "\"torvu\" \"my.qx2 -autoprogram\"", "my.qx2 -autoprogram", false, false},
      // Anything after the option makes it unknown.
      {{"torvu", "my.qx2", "-autoprogram", "extra"}, "\"torvu\" \"my.qx2\" -autoprogram extra", "my.qx2", false,
       false},
  };
  for (const Case& c : cases) {
    const std::string text = RebuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(text, c.text);
    const CommandLineRequest request = ParseCommandLine(text, "[Unspecified]");
    EXPECT_EQ(request.projectPath, c.path) << text;
    EXPECT_EQ(request.autoProgram, c.autoProgram) << text;
    EXPECT_EQ(request.quiet, c.quiet) << text;
  }
}

// "torvu -station PROJECT" opens the station on the project: the path is the argument after the
// option, blanks and all; "-station" anywhere else, or alone, asks for no station.
TEST(RebuildCommandLineTest, StationOptionTakesTheProjectAfterIt) {
  struct Case {
    std::vector<const char*> argv;
    const char* path;
    bool station;
  };
  const Case cases[] = {
      {{"torvu", "-station", "/p/my line.qx2"}, "/p/my line.qx2", true},
      {{"torvu", "-station"}, "-station", false},
      {{"torvu", "/p/my.qx2", "-station"}, "/p/my.qx2", false},
  };
  for (const Case& c : cases) {
    const std::string text = RebuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    const CommandLineRequest request = ParseCommandLine(text, "/p/recent.qx2");
    EXPECT_EQ(request.projectPath, c.path) << text;
    EXPECT_EQ(request.station, c.station) << text;
    EXPECT_FALSE(request.autoProgram) << text;
  }
}

}  // namespace
}  // namespace torvu
