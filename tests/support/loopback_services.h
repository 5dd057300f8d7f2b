#pragma once
// Throw-away Redis and nginx on free loopback ports, their files in a temporary folder: what the
// tests of several runtimes put in front of and beside them.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "unit/data/test_process.h"

namespace torvan::testing {

// A loopback port nobody listens on right now (the kernel's pick for a socket bound to port 0).
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(fd);
  return ntohs(a.sin_port);
}

// Starts a program that takes its port on the command line, trying another port when the one
// picked was taken in between; `ready` is the line it prints once it serves.
template <class Argv>
std::unique_ptr<ChildProcess> StartOnFreePort(Argv argvFor, const std::string& ready, int& port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = FreeLoopbackPort();
    auto p = std::make_unique<ChildProcess>(argvFor(port), true);
    if (!p->waitForLine(ready).empty()) return p;
  }
  throw std::runtime_error("the program did not start: " + argvFor(0).front());
}

struct RedisProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  explicit RedisProcess(const TempDir& dir) {
    process = StartOnFreePort(
        [&](int p) {
          return std::vector<std::string>{"/usr/bin/redis-server", "--port", std::to_string(p),
                                          "--bind", "127.0.0.1", "--save", "", "--appendonly",
                                          "no", "--dir", dir.str(), "--logfile", ""};
        },
        "Ready to accept connections", port);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace torvan::testing

namespace torvan::testing {

// nginx in the foreground, its configuration `http` (the body of the http block; "@PORT@" is its
// listening port) and all its files in `dir`.
struct NginxProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  NginxProcess(const TempDir& dir, const std::string& http) {
    const std::string d = dir.str();
    process = StartOnFreePort(
        [&](int p) {
          std::string body = http;
          for (std::size_t at; (at = body.find("@PORT@")) != std::string::npos;)
            body.replace(at, 6, std::to_string(p));
          WriteFile(dir.path() / "nginx.conf",
                    "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n"
                    "error_log stderr notice;\nevents { worker_connections 512; }\nhttp {\n"
                    "access_log off;\nclient_body_temp_path " + d + "/body;\nproxy_temp_path " +
                    d + "/proxy;\nfastcgi_temp_path " + d + "/fcgi;\nuwsgi_temp_path " + d +
                    "/uwsgi;\nscgi_temp_path " + d + "/scgi;\n" + body + "\n}\n");
          return std::vector<std::string>{"/usr/sbin/nginx", "-e", "stderr", "-p", d, "-c",
                                          d + "/nginx.conf"};
        },
        "start worker process", port);
  }
  // The master stops its worker on SIGTERM; killed outright it would leave the worker behind.
  ~NginxProcess() {
    if (process) process->terminate();
  }
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;
};

}  // namespace torvan::testing
