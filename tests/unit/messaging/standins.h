#pragma once
// The HTTP and UDP stand-ins started as programs on free loopback ports.

#include <memory>
#include <stdexcept>
#include <string>

#include "unit/data/test_process.h"

namespace torvan::testing {

struct StandIn {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  // `program` with "--listen" and the address; throws when it does not report listening.
  StandIn(const std::string& program, const std::string& address = "127.0.0.1:0") {
    process = std::make_unique<ChildProcess>(std::vector<std::string>{program, "--listen", address});
    port = process->waitForPort();
    if (port <= 0) throw std::runtime_error(program + " did not start");
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

inline constexpr const char* kHttpEchoBin = TORVAN_HTTP_ECHO_BIN;
inline constexpr const char* kUdpEchoBin = TORVAN_UDP_ECHO_BIN;

}  // namespace torvan::testing
