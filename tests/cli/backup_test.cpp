// torvu-cli backup and restore as whole processes against the virtual board.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "board_fixture.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"

namespace torvu::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using CliBackup = CliBoardTest;

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A backup killed or interrupted while it reads leaves no file under its name, and nothing
// else that looks like a finished backup.
TEST_F(CliBackup, CutBackupLeavesNoFile) {
  for (const int signal : {SIGKILL, SIGINT}) {
    SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGINT");
    sim::BoardOptions options;
    options.pace = true;  // the reads take as long as at a real board
    StartBoard(options);
    const fs::path folder = m_dir / ("backups-" + std::to_string(signal));
    fs::create_directories(folder);
    BackgroundProcess cli(TORVU_CLI, {"--port", m_board->path(), "backup", (folder / "part.zip").string()},
                          Path("out.txt"), Path("err.txt"), {"XDG_CONFIG_HOME=" + Path("config")});
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (m_board->Inspect([](sim::BoardModel& m) { return m.runningAddress(); }) < 1024 &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(::kill(cli.pid(), signal), 0);
    const int status = cli.Wait();
    if (signal == SIGINT) {
      EXPECT_EQ(status, 1) << cli.Out() << cli.Err();
    }
    EXPECT_TRUE(FilesIn(folder).empty()) << ::testing::PrintToString(FilesIn(folder));
  }
}

// The backup of one part restored onto the same part after it was erased and written over,
// with a backup before restore's erase; and refused on another part, which keeps its bytes.
TEST_F(CliBackup, RestoreRoundTripAndAnotherPart) {
  const std::string file = Path("m8.zip");
  const std::string image(700, '\x5A');
  ASSERT_EQ(Cli({"program-flash", Write("image.bin", image)}).exitStatus, 0);
  const auto flash = [this] {
    return m_board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).flash(); });
  };
  const std::vector<uint8_t> programmed = flash();
  const ProcessResult backup = Cli({"backup", file});
  ASSERT_EQ(backup.exitStatus, 0) << backup.out << backup.err;
  EXPECT_NE(backup.out.find("Backup of ATmega8/8A saved: " + file), std::string::npos) << backup.out;

  ASSERT_EQ(Cli({"program-flash", Write("other.bin", std::string(300, '\x11'))}).exitStatus, 0);
  const ProcessResult restore = Cli({"--backup-before-erase", Path("before"), "restore", file});
  ASSERT_EQ(restore.exitStatus, 0) << restore.out << restore.err;
  EXPECT_EQ(flash(), programmed);
  ASSERT_EQ(FilesIn(Path("before")).size(), 1u) << "the part was backed up before restore erased it";

  StartBoard({.part = "ATmega16/16A"});
  const std::vector<uint8_t> other = flash();
  const ProcessResult refused = Cli({"--device", "ATmega16/16A", "restore", file});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.out.find("Restore refused: the part in the socket answers 1E 94 03 (ATmega16/16A), not ATmega8/8A"),
            std::string::npos)
      << refused.out << refused.err;
  EXPECT_EQ(flash(), other);
}

}  // namespace
}  // namespace torvu::testing
