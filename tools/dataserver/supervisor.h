#pragma once
// A data server of several worker processes. SQLite takes a lock of its own process on every read
// transaction, so many readers of one database wait for each other in one process however many
// threads it has; workers with their own handles do not. The supervisor binds the listening
// socket, starts the workers (this program again, given the socket and the shared memory by
// descriptor number), replaces one that dies, serves /metrics as their sum, and stops them all.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace torvan::dataserver {

// The processes "--processes 0" means: one below 8 cores, else half the cores, at most 16.
std::size_t AutoProcesses(unsigned cores);
// The threads per process "--threads 0" means: one per core for a single process, else the cores
// shared among the processes, at least 2 each.
std::size_t AutoThreads(unsigned cores, std::size_t processes);

// The hidden options that make "serve" a worker of a supervisor.
inline constexpr const char* kWorkerListenFd = "worker-listen-fd";
inline constexpr const char* kWorkerSharedFd = "worker-shared-fd";
inline constexpr const char* kWorkerIndex = "worker-index";

struct SupervisorOptions {
  std::size_t processes = 2;
  std::size_t threads = 0;  // per worker, for the log line
  std::filesystem::path dataDir;
  std::string metricsListen;
  std::vector<std::string> serveArgs;  // the options "serve" was given, passed on to each worker
};

// Runs the workers on the bound, listening socket `listenFd` until SIGTERM or SIGINT; the exit
// status of the program.
int Supervise(const SupervisorOptions& options, int listenFd, const std::string& address);

}  // namespace torvan::dataserver
