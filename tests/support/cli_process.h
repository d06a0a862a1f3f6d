#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltrana::testing {

// veltrana-cli started as its own process in `cwd`, its standard output read through a pipe.
class CliProcess {
 public:
  CliProcess(const std::filesystem::path& cwd, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // a process group of its own, as a shell gives a foreground job
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (chdir(cwd.c_str()) != 0) _exit(99);
      std::vector<char*> argv{const_cast<char*>(VELTRANA_CLI)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(VELTRANA_CLI, argv.data());
      _exit(98);
    }
    setpgid(pid_, pid_);
    close(fds[1]);
    fd_ = fds[0];
  }
  ~CliProcess() {
    if (fd_ >= 0) Wait();
  }

  // Reads the output until it holds `text` (true) or ends (false).
  bool ReadUntil(const std::string& text) {
    char buffer[4096];
    while (output_.find(text) == std::string::npos) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Interrupt() { kill(-pid_, SIGINT); }  // the whole group, as the terminal does
  // `signal` to the program alone, as `timeout` or a service manager sends it.
  void Signal(int signal) { kill(pid_, signal); }
  // Reads the rest of the output and returns the exit status (-1 when killed).
  int Wait() {
    ReadUntil(std::string(1, '\0'));  // never found: reads to the end
    close(fd_);
    fd_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

}  // namespace veltrana::testing
