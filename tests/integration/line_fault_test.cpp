// Faults of the line itself, against the virtual board over a pseudo-terminal: a port that
// keeps sending, an adapter that stalls, an adapter unplugged in the middle of a transfer. Each
// must end the operation with the connection error, close the link and leave no thread behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/messages.h"
#include "board_fixture.h"

namespace torvu::testing {
namespace {

using Clock = std::chrono::steady_clock;
using LineFaults = BoardTest;

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

struct LineFaultCase {
  const char* name;
  const char* fault;
  bool program;  // program the Flash; else read the signature
  std::vector<std::string> boxes;
  std::string status;  // among the status texts
  // Generous: the waits a fault can cost are the link's 2800 ms limit twice (the reply that
  // does not come, then the one to leaving programming mode) and the protocol's own waits.
  std::chrono::seconds bound;
};

TEST_F(LineFaults, EachEndsTheOperationWithAConnectionError) {
  const LineFaultCase cases[] = {
      // The line chatters from the first byte on: the greeting never gets an answer that
      // makes sense and the drain after the second greeting stops at its limit.
      // The box says how to bring back a board left at a higher speed, which looks the same.
      {"chatter", "chatter", false,
       {std::string("Connection error\n") + FormatMessage(2001, LookupMessage(2002))}, "Connection error",
       std::chrono::seconds(12)},
      // A line that chatters what looks like a greeting gets as far as the version check.
      {"chatter of plus signs", "chatter=2B", false,
       {"Version conflict.\nFW version: +.++\nRequired version 1.0c.\nUpdate version and try again."},
       "Version conflict. You need to update firmware version.", std::chrono::seconds(12)},
      // The adapter takes no more bytes in the middle of the Flash pages: one box says what
      // failed and what to check, the status line the rest.
      {"stall", "stall-after=300", true,
       {FormatMessage(2143, "Error programming Flash: Connection error", LookupMessage(2002))},
       "Flash program: ERROR - Connection error; Warning: incorrect disconnection", std::chrono::seconds(12)},
      // The adapter is unplugged in the middle of the Flash pages: no wait at all.
      {"hang-up", "hang-up-after=300", true,
       {FormatMessage(2143, "Error programming Flash: Connection error", LookupMessage(2002))},
       "Flash program: ERROR - Connection error; Warning: incorrect disconnection", std::chrono::seconds(3)},
  };
  for (const LineFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    sim::BoardOptions options;
    std::string error;
    ASSERT_TRUE(sim::ApplyFault(c.fault, options, error)) << error;
    StartBoard(options);
    LoadImage(bench().flashImage(), RandomBytes(1024, 7));
    const int threads = ThreadCount();
    const auto start = Clock::now();
    const bool ok = c.program ? bench().ProgramFlash() : bench().ReadSignatureCommand();
    const auto took = Clock::now() - start;
    EXPECT_FALSE(ok);
    EXPECT_LT(took, c.bound);
    EXPECT_EQ(ui.boxTexts(), c.boxes);
    EXPECT_TRUE(HasText(ui.statusTexts(), c.status)) << ::testing::PrintToString(ui.statusTexts());
    EXPECT_FALSE(bench().link().connected());
    EXPECT_EQ(ThreadCount(), threads) << "a worker is left running";
    board->Stop();
  }
}

// A board that lost step with a whole block still to send: the drain after the second greeting
// ends with the quiet line, inside its limits, and the greeting is judged as always (the
// held byte is garbage: no firmware), not cut off as a chattering line.
TEST_F(LineFaults, ADrainOfAWholeBlockEndsWithTheQuietLine) {
  sim::BoardOptions options;
  options.faults.garbage = std::vector<uint8_t>(300, 0xA5);
  StartBoard(options);
  EXPECT_FALSE(bench().ReadSignatureCommand());
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{LookupMessage(1197)});
}

// The path that was tried and the system's reason follow the catalogue text.
TEST_F(LineFaults, AnOpenFailureNamesThePathAndTheReason) {
  StartBoard({});
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  const std::filesystem::path notATerminal = dir / "plain-file";
  std::ofstream(notATerminal) << "x";
  const Case cases[] = {
      {"missing", (dir / "no-such-port").string(), "No such file or directory"},
      {"not a port", notATerminal.string(), "not a serial port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    bench().SetPortPath(c.path);
    EXPECT_FALSE(bench().ReadSignatureCommand());
    ASSERT_EQ(ui.boxTexts().size(), 1u);
    EXPECT_EQ(ui.boxTexts()[0],
              "Connection error: cannot open COM port. Check for other applications using it.\n" + c.path + ": " +
                  c.reason);
  }
}

}  // namespace
}  // namespace torvu::testing
