// torvu-boardsim as a program: first line the device path, the symlink, serving, and a clean
// stop on SIGTERM that removes the symlink.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "test_host.h"

extern char** environ;

namespace torvu::sim::test {
namespace {

struct Process {
  pid_t pid = -1;
  std::FILE* out = nullptr;
};

Process Spawn(const std::vector<std::string>& args) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv{const_cast<char*>(TORVU_BOARDSIM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Process p;
  EXPECT_EQ(posix_spawn(&p.pid, TORVU_BOARDSIM, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  p.out = ::fdopen(pipeFds[0], "r");
  return p;
}

int Wait(const Process& p) {
  int status = 0;
  ::waitpid(p.pid, &status, 0);
  if (p.out) std::fclose(p.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BoardsimProgram, ServesOnItsLinkAndCleansUpOnSigterm) {
  const testing::TempFolder folder("torvu-boardsim");
  const std::filesystem::path& dir = folder.path();
  const auto link = dir / "board";
  const auto trace = dir / "trace.txt";
  Process p = Spawn({"--part", "ATmega16/16A", "--link", link.string(), "--trace", trace.string()});
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p.out), nullptr);
  std::string path(line);
  ASSERT_FALSE(path.empty());
  path.pop_back();
  EXPECT_EQ(std::filesystem::read_symlink(link), path);

  TestHost host;
  ASSERT_TRUE(host.Open(link.string()));
  EXPECT_EQ(host.Exchange({'%'}, 1), Bytes{'+'});
  EXPECT_EQ(host.Exchange({'#', 0x01, 0x00, 0x00}, 1), Bytes{kCr});
  ASSERT_TRUE(host.Open(link.string(), B115200));
  EXPECT_EQ(host.Exchange({0x40}, 3), Text("10c"));
  // SIGUSR1 cycles the power: the board is back at 19200 baud.
  ::kill(p.pid, SIGUSR1);
  ASSERT_TRUE(host.Open(link.string(), B19200));
  Bytes greeting;
  for (int i = 0; i < 20 && greeting.empty(); ++i) greeting = host.Exchange({'%'}, 1);
  EXPECT_EQ(greeting, Bytes{'+'});
  host.Close();

  ::kill(p.pid, SIGTERM);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  // Every byte with its rate: the greeting at 19200, the version request at 115200.
  std::ifstream file(trace);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("  19200 host  25"), std::string::npos) << text;
  EXPECT_NE(text.find(" 115200 host  40"), std::string::npos) << text;
  EXPECT_NE(text.find(" 115200 board 31 30 63"), std::string::npos) << text;
  EXPECT_NE(text.find("note  power cycled"), std::string::npos) << text;
}

TEST(BoardsimProgram, RefusesUnknownPartsAndArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--part", "NoSuchPart"}, {"--fault", "melt"}, {"--version", "1"}}) {
    Process p = Spawn(args);
    EXPECT_NE(Wait(p), 0) << args[0] << " " << args[1];
  }
}

}  // namespace
}  // namespace torvu::sim::test
