// torvu-cli on real-port troubles, as whole processes against the virtual board: Ctrl-C in the
// middle of a fast program, a chattering line, a missing or busy port, and `ports`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "operations/station_settings.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"

extern char** environ;

namespace torvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProcessResult;
using testing::RunProcess;

class CliLine : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_board) m_board->Stop();
  }

  void StartBoard(sim::BoardOptions options) {
    if (m_board) m_board->Stop();
    m_board = std::make_unique<sim::VirtualBoard>(options);
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }

  std::string Config() const { return "XDG_CONFIG_HOME=" + (m_dir / "config").string(); }

  ProcessResult Cli(std::vector<std::string> args) { return RunProcess(TORVU_CLI, args, {}, {Config()}); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path path = m_dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // torvu-cli programming `file` at 115200 baud, its output going to files; the process id.
  pid_t StartProgram(const std::string& file, const fs::path& out, const fs::path& err) {
    // Everything the child needs is made before the fork: the board's thread runs meanwhile.
    std::vector<std::string> args = {TORVU_CLI, "--port", m_board->path(), "--speed", "1", "--yes",
                                     "program-flash", file};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(Config());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execve(TORVU_CLI, argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  // Until the board has taken the first kilobyte of pages.
  void WaitForPages() {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < giveUp &&
           m_board->Inspect([](sim::BoardModel& m) { return m.runningAddress(); }) < 1024) {
      std::this_thread::sleep_for(5ms);
    }
  }

  std::string PacedImage() {
    std::string image(8192, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
    return WriteFile("image.bin", image);
  }

  testing::TempFolder m_folder{"torvu-line"};
  const fs::path& m_dir = m_folder.path();
  std::unique_ptr<sim::VirtualBoard> m_board;
};

// Ctrl-C in the middle of a paced 115200-baud program: the run stops after its block, the board
// leaves programming mode and goes back to 19200 baud, the cancel text is printed, status 1;
// the next command, again at the high speed, finds the board ready.
TEST_F(CliLine, InterruptMidProgramLeavesTheBoardReady) {
  sim::BoardOptions options;
  options.pace = true;
  StartBoard(options);
  const std::string file = PacedImage();
  const fs::path out = m_dir / "out.txt";
  const fs::path err = m_dir / "err.txt";

  const pid_t pid = StartProgram(file, out, err);
  ASSERT_GT(pid, 0);
  WaitForPages();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Read(out).find("Programming cancelled"), std::string::npos) << Read(out);
  EXPECT_LT(m_board->Inspect([](sim::BoardModel& m) { return m.runningAddress(); }), 8192u) << "not cut short";
  EXPECT_EQ(m_board->Inspect([](sim::BoardModel& m) { return m.baudRate(); }), 19200);

  const ProcessResult next = Cli({"--port", m_board->path(), "--speed", "1", "signature"});
  EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
}

// A second Ctrl-C does not wait for the clean end.
TEST_F(CliLine, SecondInterruptEndsAtOnce) {
  sim::BoardOptions options;
  options.pace = true;
  StartBoard(options);
  const pid_t pid = StartProgram(PacedImage(), m_dir / "out.txt", m_dir / "err.txt");
  ASSERT_GT(pid, 0);
  WaitForPages();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Each line fault ends the command with status 1 and the connection error on standard error.
TEST_F(CliLine, LineFaultsEndTheCommand) {
  struct Case {
    const char* fault;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"chatter", {"signature"}},
      {"stall-after=40", {"read-flash", (m_dir / "read.bin").string()}},
      {"hang-up-after=40", {"read-flash", (m_dir / "read.bin").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sim::BoardOptions options;
    std::string error;
    ASSERT_TRUE(sim::ApplyFault(c.fault, options, error)) << error;
    StartBoard(options);
    std::vector<std::string> args = {"--port", m_board->path()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = Cli(args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(result.exitStatus, 1);
    // Alone, or as the cause in the one box of a failed transfer ("Error reading Flash:
    // Connection error.").
    EXPECT_TRUE(result.err.find("info: Connection error") != std::string::npos ||
                result.err.find("info: Error reading Flash: Connection error.\n") != std::string::npos)
        << result.err;
  }
}

// A port that cannot be opened is named, with the reason, on standard error.
TEST_F(CliLine, OpenFailuresNameThePortAndTheReason) {
  StartBoard({});
  const std::string missing = (m_dir / "ttyUSB9").string();
  ProcessResult result = Cli({"--port", missing, "signature"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find(missing + ": No such file or directory"), std::string::npos) << result.err;

  // Another program holds the port.
  const int holder = ::open(m_board->path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  result = Cli({"--port", m_board->path(), "signature"});
  ::close(holder);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find(m_board->path() + ": busy: used by another program"), std::string::npos) << result.err;

  // Through the port table.
  WriteFile("config/TORVU/torvu.ini", "[Ports]\nCOM3=" + missing + "\n");
  result = Cli({"--port", "COM3", "signature"});
  EXPECT_NE(result.err.find(missing + ": No such file or directory"), std::string::npos) << result.err;
}

// `ports`: the port table's entries and the built-in mapping, whether each device is there.
TEST_F(CliLine, PortsShowsWhatEachNumberStandsFor) {
  StartBoard({});
  const std::string missing = (m_dir / "gone").string();
  const std::string link = (m_dir / "board-link").string();
  fs::create_symlink(m_board->path(), link);

  // Without a port table: the built-in mapping, present or not as this machine has them.
  ProcessResult result = Cli({"ports"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const auto& [port, path] : std::vector<std::pair<int, std::string>>{
           {1, "/dev/ttyUSB0"}, {5, "/dev/ttyACM0"}, {9, "/dev/ttyS0"}, {16, "/dev/ttyS7"}}) {
    const std::string com = "COM" + std::to_string(port);
    const std::string expected =
        com + std::string(6 - com.size(), ' ') + path + (fs::exists(path) ? "  present" : "  not present");
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
  }

  WriteFile("config/TORVU/torvu.ini",
            "[Connect]\nCOM=2\n[Ports]\nCOM1=" + m_board->path() + "\nCOM2=" + link + "\nCOM3=" + missing + "\n");
  result = Cli({"ports"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("  COM1  " + m_board->path() + "  present\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("* COM2  " + link + " -> " + m_board->path() + "  present\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  COM3  " + missing + "  not present\n"), std::string::npos) << result.out;
  EXPECT_EQ(Cli({"ports", "extra"}).exitStatus, 2);
}

// station-pin keeps only the PIN's salted hash in the settings, one that matches the PIN read
// from standard input; nothing typed changes nothing, and --clear removes it.
TEST_F(CliLine, StationPinKeepsOnlyTheHash) {
  const fs::path ini = m_dir / "config" / "TORVU" / "torvu.ini";
  const auto stored = [&ini] {
    const std::string text = Read(ini);
    const size_t at = text.find("Pin=");
    return at == std::string::npos ? std::string() : text.substr(at + 4, text.find_first_of("\r\n", at) - at - 4);
  };
  ProcessResult run = RunProcess(TORVU_CLI, {"station-pin"}, "4711\n", {Config()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string hash = stored();
  EXPECT_TRUE(PinMatches("4711", hash)) << hash;
  EXPECT_EQ(Read(ini).find("4711"), std::string::npos) << Read(ini);

  run = RunProcess(TORVU_CLI, {"station-pin"}, "", {Config()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(stored(), hash);

  run = RunProcess(TORVU_CLI, {"station-pin", "--clear"}, "", {Config()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(stored(), "");
}

}  // namespace
}  // namespace torvu
