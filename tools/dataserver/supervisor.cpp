/*
 * Keeps a fixed set of worker processes alive around one listening socket, and runs its loop on
 * the thread that calls in. Setup blocks the signals, creates the shared memory and opens the
 * metrics port before the first fork. From then on one loop sleeps until a signal or a deadline,
 * collects dead children, and either starts due replacements or, once a stop was asked for, waits
 * for the last worker to go. A worker's index names both its entry here and its slot in the shared
 * memory, so a slot is released before its index is started again.
 */
#include "dataserver/supervisor.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "dataserver/figures_sum.h"
#include "dataserver/operating.h"
#include "dataserver/worker_share.h"
#include "observability/operating_port.h"
#include "util/log.h"

namespace torvan::dataserver {

namespace {

using Clock = std::chrono::steady_clock;
// A worker that died is replaced after this pause, and replacements start no closer together,
// so a worker that dies at once on start costs a few forks per second, not a loop.
constexpr auto kRestartPause = std::chrono::milliseconds(200);
// Workers still running this long after being told to stop are killed.
constexpr auto kStopGrace = std::chrono::seconds(30);

// A running worker has a positive pid and no restartAt; one that waits for its replacement has pid
// -1 and restartAt set. During a stop a collected worker has neither.
struct Worker {
  pid_t pid = -1;
  std::optional<Clock::time_point> restartAt;
};

// "exit 127" is also what a child reports when its execv failed.
std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

class Supervisor {
 public:
  Supervisor(const SupervisorOptions& o, int listenFd, WorkerShare& share)
      : o_(o), listenFd_(listenFd), share_(share), workers_(o.processes) {}

  // The worker's command line: this program's "serve" with the hidden options first, so that
  // none of the given ones can come before them.
  std::vector<std::string> argvOf(std::size_t index) const {
    std::vector<std::string> argv = {"torvan-dataserver", "serve",
                                     std::string("--") + kWorkerListenFd, std::to_string(listenFd_),
                                     std::string("--") + kWorkerSharedFd, std::to_string(share_.fd()),
                                     std::string("--") + kWorkerIndex, std::to_string(index)};
    argv.insert(argv.end(), o_.serveArgs.begin(), o_.serveArgs.end());
    return argv;
  }

  // The child marks every descriptor from 3 up close-on-exec, then clears the flag on the socket
  // and the shared memory, so these two reach the worker under the numbers its command line gives.
  bool start(std::size_t index) {
    // Built before the fork, since allocating in the child could hang on a lock another thread
    // held. argv points into these strings, so args must stay unchanged until the exec.
    std::vector<std::string> args = argvOf(index);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      log_.error("worker.failed", {{"worker", std::to_string(index)}, {"error", "cannot start a process"}});
      return false;
    }
    if (pid == 0) {
      // Only calls that are safe between fork and exec of a program with threads.
      sigset_t none;
      // The blocked mask would survive the exec, and SIGTERM would then stay pending in the
      // worker.
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // A worker never outlives its supervisor.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The death signal covers only a parent that dies after the prctl call; a changed parent pid
      // shows that it was gone before.
      if (::getppid() != parent) ::_exit(1);
      ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
      ::fcntl(listenFd_, F_SETFD, 0);
      ::fcntl(share_.fd(), F_SETFD, 0);
      ::execv("/proc/self/exe", argv.data());
      ::_exit(127);
    }
    workers_[index].pid = pid;
    workers_[index].restartAt.reset();
    return true;
  }

  int run() {
    for (std::size_t i = 0; i < workers_.size(); ++i)
      if (!start(i)) scheduleRestart(i);
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int s : {SIGCHLD, SIGTERM, SIGINT}) sigaddset(&wanted, s);
    for (;;) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextWake() - Clock::now());
      // The cast drops fractions of a millisecond and a passed deadline gives a negative wait, so
      // 1 ms is the least. 200 ms becomes 0 s and 200000000 ns.
      const auto ms = std::max<long long>(1, wait.count());
      timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
      const int sig = ::sigtimedwait(&wanted, nullptr, &ts);
      // Only the first stop signal counts; a second one does not extend the grace period.
      if ((sig == SIGTERM || sig == SIGINT) && !stopBy_) {
        log_.info("signal", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
        stopBy_ = Clock::now() + kStopGrace;
        for (auto& w : workers_)
          if (w.pid > 0) ::kill(w.pid, SIGTERM);
      }
      // Runs after every wake, timeouts included, because several SIGCHLD can merge into one.
      reap();
      if (stopBy_) {
        if (std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.pid > 0; })) break;
        if (Clock::now() >= *stopBy_) {
          for (auto& w : workers_)
            if (w.pid > 0) ::kill(w.pid, SIGKILL);
        }
        // Skips the restarts below, so a replacement already scheduled is not started during a
        // stop.
        continue;
      }
      for (std::size_t i = 0; i < workers_.size(); ++i)
        if (workers_[i].restartAt && Clock::now() >= *workers_[i].restartAt && !start(i)) scheduleRestart(i);
    }
    log_.info("stopped");
    return 0;
  }

 private:
  void reap() {
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
      auto it = std::find_if(workers_.begin(), workers_.end(), [pid](const Worker& w) { return w.pid == pid; });
      if (it == workers_.end()) continue;
      const auto index = static_cast<std::size_t>(it - workers_.begin());
      it->pid = -1;
      // Takes the dead worker's connections off the server's total: with 30 in all and 12 of them
      // its own, 18 remain.
      share_.release(index);
      if (stopBy_) continue;
      log_.warn("worker.exited", {{"worker", std::to_string(index)}, {"pid", std::to_string(pid)},
                                  {"status", ExitText(status)}});
      scheduleRestart(index);
    }
  }

  // Spaces the due times: two workers found dead at 1000 ms are due at 1200 and 1400 ms.
  void scheduleRestart(std::size_t index) {
    const auto at = std::max(Clock::now() + kRestartPause, lastRestart_ + kRestartPause);
    lastRestart_ = at;
    workers_[index].restartAt = at;
  }

  // At most one second ahead. During a stop only the grace deadline matters, and once it has
  // passed the loop turns every millisecond until the killed workers are collected.
  Clock::time_point nextWake() const {
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    if (stopBy_) return std::min(next, *stopBy_);
    for (const auto& w : workers_)
      if (w.restartAt) next = std::min(next, *w.restartAt);
    return next;
  }

  const SupervisorOptions& o_;
  const int listenFd_;
  WorkerShare& share_;
  std::vector<Worker> workers_;
  Clock::time_point lastRestart_{};
  std::optional<Clock::time_point> stopBy_;
  util::Logger log_{"dataserver"};
};

}  // namespace

// 7 cores give 1 process, 8 give 4, and from 32 on it stays at 16.
std::size_t AutoProcesses(unsigned cores) { return cores < 8 ? 1 : std::min(16u, cores / 2); }

// 64 cores and 16 processes give 4 threads each; a core count of 0 still gives 1.
std::size_t AutoThreads(unsigned cores, std::size_t processes) {
  if (processes <= 1) return std::max(1u, cores);
  return std::max<std::size_t>(2, cores / processes);
}

int Supervise(const SupervisorOptions& o, int listenFd, const std::string& address) {
  // The signals are taken by waiting for them; blocked before any thread starts, so every thread
  // inherits the mask and none of them takes a signal meant for the supervisor.
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int s : {SIGCHLD, SIGTERM, SIGINT}) sigaddset(&wanted, s);
  ::pthread_sigmask(SIG_BLOCK, &wanted, nullptr);

  util::Logger log("dataserver");
  // Declared before the metrics port, whose callback refers to it, so it is destroyed after the
  // port.
  auto share = WorkerShare::Create(o.processes);
  if (!share) {
    std::cerr << "torvan-dataserver: " << share.error() << "\n";
    return 1;
  }
  std::string metricsError;
  auto metrics = observability::StartOperatingPort(
      o.metricsListen, [data = o.dataDir] { return DataServerHealth(data); }, metricsError,
      [&share] {
        // Waits up to half a second for fresh figures; a worker that has not answered by then is
        // summed with what it last published.
        share->requestFigures(std::chrono::milliseconds(500));
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < share->workers(); ++i) texts.push_back(share->figures(i));
        return SumFigures(texts);
      });
  if (!metricsError.empty()) {
    std::cerr << "torvan-dataserver: " << metricsError << "\n";
    return 1;
  }
  log.info("listening", {{"address", address},
                         {"data", o.dataDir.string()},
                         {"threads", std::to_string(o.threads)},
                         {"processes", std::to_string(o.processes)}});
  return Supervisor(o, listenFd, *share).run();
}

}  // namespace torvan::dataserver
