#include "child_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace torvu::testing {

namespace {

// A program's arguments and its environment (this process's, with `environment` added) as
// posix_spawn takes them.
class Command {
 public:
  Command(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& environment)
      : m_args{program} {
    m_args.insert(m_args.end(), args.begin(), args.end());
    for (char** e = environ; *e != nullptr; ++e) m_environment.emplace_back(*e);
    m_environment.insert(m_environment.end(), environment.begin(), environment.end());
    for (std::string& a : m_args) m_argv.push_back(a.data());
    for (std::string& e : m_environment) m_envp.push_back(e.data());
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
  }
  char* const* argv() { return m_argv.data(); }
  char* const* envp() { return m_envp.data(); }

 private:
  std::vector<std::string> m_args;
  std::vector<std::string> m_environment;
  std::vector<char*> m_argv;
  std::vector<char*> m_envp;
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& environment) {
  ProcessResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

  Command line(program, args, environment);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, line.argv(), line.envp());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.err = std::strerror(spawned);
    return result;
  }
  size_t fed = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open = 2;
  while (open > 0) {
    const nfds_t count = in[1] >= 0 ? 3 : 2;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (n <= 0 || fed == input.size()) {
        close(in[1]);
        in[1] = -1;
        fds[2].fd = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& out, const std::string& err,
                                     const std::vector<std::string>& environment)
    : m_out(out), m_err(err) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, o, 1);
  posix_spawn_file_actions_adddup2(&actions, e, 2);

  Command line(program, args, environment);
  if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, line.argv(), line.envp()) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(o);
  close(e);
  m_input = in[1];
}

BackgroundProcess::~BackgroundProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    Wait();
  }
  if (m_input >= 0) close(m_input);
}

void BackgroundProcess::Input(const std::string& text) {
  if (m_input >= 0 && write(m_input, text.data(), text.size()) < 0) {
    close(m_input);
    m_input = -1;
  }
}

std::string BackgroundProcess::Out() const { return ReadFile(m_out); }
std::string BackgroundProcess::Err() const { return ReadFile(m_err); }

bool BackgroundProcess::WaitForErr(const std::string& text, int count, std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < giveUp) {
    const std::string err = Err();
    int seen = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++seen;
    if (seen >= count) return true;
    if (m_pid <= 0) return false;
    siginfo_t ended{};  // ended, but left to Wait
    if (waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == m_pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int BackgroundProcess::Wait() {
  if (m_pid <= 0) return -2;
  int status = 0;
  if (waitpid(m_pid, &status, 0) != m_pid) return -2;
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace torvu::testing
