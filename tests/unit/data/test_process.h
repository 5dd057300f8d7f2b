#pragma once
// Test helpers that start the real server programs on free loopback ports: a child process with
// its standard output read line by line, and a temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvan::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("torvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv, bool mergeStderr = false) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (mergeStderr) ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    fd_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until a line containing `needle` arrives; returns that line ("" on time-out or
  // end of output).
  std::string waitForLine(const std::string& needle,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        output_ += line + "\n";
        if (line.find(needle) != std::string::npos) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readMore(static_cast<int>(left.count()))) return {};
    }
  }
  // All output read so far plus whatever follows until the process closes its output.
  std::string drain(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readMore(static_cast<int>(left.count()))) break;
    }
    output_ += pending_;
    pending_.clear();
    return output_;
  }
  // The port of the first "listening address=HOST:PORT" log line.
  int waitForPort() {
    std::string line = waitForLine("listening");
    auto at = line.find("address=");
    if (at == std::string::npos) return 0;
    auto colon = line.find(':', at);
    return std::atoi(line.c_str() + colon + 1);
  }
  // Sends SIGTERM and waits; the exit status, or -1 when the process did not stop in time.
  int terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    ::kill(pid_, SIGTERM);
    return wait(timeout);
  }
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      readMore(20);
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  std::string pending_, output_;

  bool readMore(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r <= 0) return r == 0;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
};

// Runs a program to its end; its exit status and merged output.
struct RunResult {
  int status;
  std::string output;
};
inline RunResult RunProgram(std::vector<std::string> argv) {
  ChildProcess p(std::move(argv), true);
  std::string out = p.drain(std::chrono::seconds(30));
  return {p.wait(std::chrono::seconds(30)), out};
}

}  // namespace torvan::testing
