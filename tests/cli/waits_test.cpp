// torvu-cli where it waits, and where a run was cut short, as whole processes against the
// virtual board: a signal during each wait of the program ends it as Cancel does, a FIFO given
// as an image is refused, the port stays claimed through the speed switch, a failed greeting
// ends with LeaveProgramming on the wire, and `recover` brings back a board an interrupted run
// left at a higher speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "board_fixture.h"
#include "sim/board_model.h"
#include "sim/board_options.h"

extern char** environ;

namespace torvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProcessResult;

// A torvu-cli process started in the background, its output going to files.
struct Child {
  pid_t pid = -1;
  fs::path out;
  fs::path err;

  // Waits for the end; the exit status, or -1 when a signal ended it.
  int Wait() {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -2;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class CliWaits : public testing::CliBoardTest {
 protected:
  void TearDown() override {
    for (Child* child : m_children) {
      if (child->pid > 0) {
        ::kill(child->pid, SIGKILL);
        child->Wait();
      }
    }
    testing::CliBoardTest::TearDown();
  }

  // Starts torvu-cli on the board with `stdinFd` as its standard input (-1: /dev/null).
  Child Start(std::vector<std::string> args, int stdinFd, const std::string& name) {
    args.insert(args.begin(), {TORVU_CLI, "--port", m_board->path()});
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + (m_dir / "config").string());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    Child child{-1, m_dir / (name + ".out"), m_dir / (name + ".err")};
    const int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
    const int o = ::open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    child.pid = fork();
    if (child.pid == 0) {
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execve(TORVU_CLI, argv.data(), envp.data());
      ::_exit(127);
    }
    if (stdinFd < 0) ::close(in);
    ::close(o);
    ::close(e);
    return child;
  }

  // Until `path` holds `text` (or the process ended, or 30 s passed); whether it does.
  static bool WaitForText(const fs::path& path, const std::string& text, pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < giveUp) {
      if (Read(path).find(text) != std::string::npos) return true;
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The bytes the host sent at the board's rate, in order, from a board trace.
  static std::vector<int> HostBytes(const std::string& trace) {
    std::vector<int> bytes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string time, baud, what;
      fields >> time >> baud >> what;
      // Notes have no rate ("note  host opened").
      if (what != "host" || baud.find_first_not_of("0123456789") != std::string::npos) continue;
      for (std::string hex; fields >> hex;) bytes.push_back(std::stoi(hex, nullptr, 16));
    }
    return bytes;
  }

  int BoardBaud() { return m_board->Inspect([](sim::BoardModel& m) { return m.baudRate(); }); }

  std::vector<Child*> m_children;
};

// Each signal that cancels ends each wait of the program: the prompt between parts with
// standard input held open, and the terminal question about an image larger than the part,
// asked while the board is in programming mode at 921600 baud. The run ends as after Cancel:
// status 1, the board out of programming mode and back at 19200 baud.
TEST_F(CliWaits, EverySignalEndsEveryWait) {
  const std::string trace = Path("trace.txt");
  StartBoard({.trace = trace});
  Write("eeprom.bin", std::string("\x01\x02\x03\x04", 4));
  const std::string project = Write("line.qx2", "[Files]\nFlash=[Unspecified]\nEeprom=" + Path("eeprom.bin") +
                                                    "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\n"
                                                    "AutoEepromProgram=1\n");
  // 9 KiB for the ATmega8's 8 KiB of Flash.
  const std::string big = Write("big.bin", std::string(9 * 1024, '\x5A'));

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    {
      // The prompt before the second part; standard input stays open and silent.
      int input[2];
      ASSERT_EQ(::pipe(input), 0);
      Child child = Start({"--project", project, "autoprogram", "--repeat", "--no-save-serial"}, input[0], "prompt");
      m_children.push_back(&child);
      ::close(input[0]);
      ASSERT_TRUE(WaitForText(child.err, "Part 2:", child.pid)) << Read(child.err);
      ASSERT_EQ(::kill(child.pid, signal), 0);
      EXPECT_EQ(child.Wait(), 1) << "ended by the signal itself, or not cancelled";
      ::close(input[1]);
      m_children.clear();
      EXPECT_NE(Read(child.err).find("interrupted"), std::string::npos) << Read(child.err);
    }
    {
      // The question about the oversize image, at a terminal.
      int terminal = -1;
      int person = -1;
      ASSERT_EQ(::openpty(&terminal, &person, nullptr, nullptr, nullptr), 0);
      const size_t before = Read(trace).size();
      Child child = Start({"--speed", "2", "program-flash", big}, person, "question");
      m_children.push_back(&child);
      ::close(person);
      ASSERT_TRUE(WaitForText(child.err, "[ok/cancel]", child.pid)) << Read(child.err);
      EXPECT_EQ(BoardBaud(), 921600) << "asked in programming mode at the high speed";
      ASSERT_EQ(::kill(child.pid, signal), 0);
      EXPECT_EQ(child.Wait(), 1);
      m_children.clear();
      ::close(terminal);
      EXPECT_NE(Read(child.out).find("Programming cancelled"), std::string::npos) << Read(child.out);
      EXPECT_EQ(BoardBaud(), 19200);
      const std::vector<int> host = HostBytes(Read(trace).substr(before));
      ASSERT_GE(host.size(), 5u);
      SCOPED_TRACE(::testing::PrintToString(std::vector<int>(host.end() - 5, host.end())));
      EXPECT_EQ(std::vector<int>(host.end() - 5, host.end() - 3), (std::vector<int>{0x2D, 0x23}))
          << "LeaveProgramming, then the base rate";
      EXPECT_EQ(host[host.size() - 3], 0x00);
    }
  }
}

// A FIFO or a device given as an image is refused at once: opening a FIFO nobody writes to
// would wait for ever.
TEST_F(CliWaits, AFifoOrADeviceIsNoImage) {
  const std::string fifo = Path("fifo.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string project =
      Write("fifo.qx2", "[Files]\nFlash=" + fifo + "\nEeprom=[Unspecified]\n[AutoProgram]\nAutoFlashProgram=1\n");
  const std::vector<std::vector<std::string>> commands = {
      {"verify-flash", fifo},         {"program-eeprom", fifo},         {"program-flash", "/dev/zero"},
      {"convert", fifo, Path("x.bin")}, {"--project", project, "autoprogram"}, {"--project", fifo, "signature"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const ProcessResult run = Cli(command);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("is a FIFO or a device, not a file"), std::string::npos) << run.err;
  }
}

// The speed switch closes the port and opens it again at the new rate; a second program that
// tries the port in between is refused as at any other moment, and the first one goes on.
TEST_F(CliWaits, ThePortStaysClaimedThroughTheSpeedSwitch) {
  // A large part read at the board's pace keeps the first program on the port for seconds after
  // the switch, so the second one meets it there however slowly a loaded machine starts it.
  sim::BoardOptions large;
  large.part = "ATmega32/32A";
  large.pace = true;
  StartBoard(large);
  Child first = Start({"--device", "ATmega32/32A", "--speed", "2", "read-flash", (m_dir / "first.bin").string()}, -1, "first");
  m_children.push_back(&first);
  // The board speaks 921600 baud from its CR on; the host closes and reopens after it.
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (BoardBaud() != 921600 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(BoardBaud(), 921600);
  Child second = Start({"signature"}, -1, "second");
  m_children.push_back(&second);
  // Meanwhile, the port is tried as another program would, until well after the reopen (the
  // reset strobe of 400 ms follows it).
  int taken = 0;
  const auto until = std::chrono::steady_clock::now() + 200ms;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::open(m_board->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ++taken;
    ::close(fd);
  }
  EXPECT_EQ(taken, 0) << "the port was free for a moment";
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(Read(second.err).find("busy: used by another program"), std::string::npos) << Read(second.err);
  EXPECT_EQ(first.Wait(), 0) << Read(first.out) << Read(first.err);
  m_children.clear();
  EXPECT_EQ(BoardBaud(), 19200);
}

// A greeting without an answer, or answered '-', ends as a connection does: LeaveProgramming at
// 19200 baud before the port closes. A silent board is also what one left at a higher speed
// gives: the message says how to bring it back.
TEST_F(CliWaits, AFailedGreetingEndsWithLeaveProgramming) {
  const std::string trace = Path("trace.txt");
  struct Case {
    const char* name;
    sim::BoardOptions options;
    bool hint;
  };
  const Case cases[] = {
      {"no reply", {.trace = trace, .faults = {.silent = true}}, true},
      {"no firmware", {.noFirmware = true, .trace = trace}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartBoard(c.options);
    const ProcessResult run = Cli({"--speed", "2", "signature"});
    m_board->Stop();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(HostBytes(Read(trace)), (std::vector<int>{0x25, 0x2D}));
    EXPECT_EQ(run.err.find("'torvu-cli recover'") != std::string::npos, c.hint) << run.err;
  }
}

// A run killed after the speed switch leaves the board at 921600 baud, in programming mode:
// every command fails until `recover` brings it back.
TEST_F(CliWaits, RecoverBringsBackABoardLeftAtAHigherSpeed) {
  Child killed = Start({"--speed", "2", "signature"}, -1, "killed");
  m_children.push_back(&killed);
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (BoardBaud() != 921600 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(BoardBaud(), 921600);
  ::kill(killed.pid, SIGKILL);
  killed.Wait();
  m_children.clear();

  ProcessResult run = Cli({"signature"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("A board left at a higher speed by an interrupted run can be brought back with "
                         "'torvu-cli recover'."),
            std::string::npos)
      << run.err;

  run = Cli({"recover"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Programmer answers at 19200 baud again (it was left at 921600 baud)") << run.out;
  EXPECT_EQ(BoardBaud(), 19200);
  run = Cli({"--speed", "2", "signature"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;

  // A board that is fine is only greeted.
  run = Cli({"--lang", "ru", "recover"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out), "Программатор отвечает на скорости 19200 бод");
}

}  // namespace
}  // namespace torvu

namespace torvu {
namespace {

// Four paced boards (the fixture's and three more) running `command` at once, Ctrl-C once every
// board has begun programming its Flash: the run ends with status 1, every board says
// "Programming cancelled" and answers the next command, and the summary counts four failures.
// What the run wrote on standard output and standard error.
class CliCancelsEveryBoard : public CliWaits {
 protected:
  std::pair<std::string, std::string> CancelInTheMiddle(const std::vector<std::string>& command) {
    StartBoard({.pace = true});
    std::vector<std::unique_ptr<sim::VirtualBoard>> others;
    std::vector<std::string> args;
    for (int i = 0; i < 3; ++i) {
      others.push_back(std::make_unique<sim::VirtualBoard>(sim::BoardOptions{.pace = true}));
      std::string error;
      EXPECT_TRUE(others.back()->Start(error)) << error;
      args.insert(args.end(), {"--port", others.back()->path()});
    }
    args.insert(args.end(), command.begin(), command.end());
    int input[2];
    EXPECT_EQ(::pipe(input), 0);  // held open: a prompt would wait
    Child child = Start(args, input[0], "four");
    m_children.push_back(&child);
    // Every board has begun its transfer (the first board's port is given by Start).
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < giveUp) {
      const std::string out = Read(child.out);
      size_t count = 0;
      for (size_t at = out.find("] Programming Flash"); at != std::string::npos; at = out.find("] Programming Flash", at + 1)) {
        ++count;
      }
      if (count == 4) break;
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(::kill(child.pid, SIGINT), 0);
    EXPECT_EQ(child.Wait(), 1);
    m_children.clear();
    ::close(input[0]);
    ::close(input[1]);
    const std::string out = Read(child.out);
    for (const std::string& port : {m_board->path(), others[0]->path(), others[1]->path(), others[2]->path()}) {
      EXPECT_NE(out.find("[" + port + "] Programming cancelled"), std::string::npos) << out;
      const ProcessResult after = testing::RunProcess(TORVU_CLI, {"--port", port, "signature"}, {},
                                                      {"XDG_CONFIG_HOME=" + (m_dir / "config").string()});
      EXPECT_EQ(after.exitStatus, 0) << port << ": " << after.out << after.err;
    }
    EXPECT_NE(out.find("4 board(s), 4 failed"), std::string::npos) << out;
    for (auto& board : others) board->Stop();
    return {out, Read(child.err)};
  }
};

// Ctrl-C while four boards are programmed at once cancels every one of them as the Cancel
// button does, and each board answers the next command.
TEST_F(CliCancelsEveryBoard, ASignalCancelsEveryBoardAndLeavesThemUsable) {
  CancelInTheMiddle({"program-flash", Write("image.bin", std::string(8 * 1024, '\x33'))});
}

// Ctrl-C in the middle of a round of parts on four boards: every board's part is cancelled, and
// no prompt asks for the next round.
TEST_F(CliCancelsEveryBoard, ASignalInTheMiddleOfARoundCancelsEveryBoard) {
  Write("flash.bin", std::string(8 * 1024, '\x44'));
  const std::string project = Write("round.qx2", "[Files]\nFlash=" + Path("flash.bin") +
                                                     "\nEeprom=[Unspecified]\n[AutoProgram]\nAutoFlashProgram=1\n");
  const auto [out, err] = CancelInTheMiddle({"--project", project, "autoprogram", "--parts", "3"});
  EXPECT_EQ(err.find("Round 2"), std::string::npos) << err;
}

}  // namespace
}  // namespace torvu
