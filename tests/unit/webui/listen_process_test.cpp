// Every server program refuses a taken port with one clear line on standard error and exit
// status 1.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "unit/data/test_process.h"

namespace torvan::testing {
namespace {

// The program's standard error only.
RunResult RunForErrors(std::vector<std::string> argv) {
  // Standard error is first pointed at the original standard output and only then is standard
  // output discarded; the reverse order would lose both. The program arrives as $0 and its
  // arguments as $@, so nothing needs quoting, and exec makes its exit status the one reported.
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null"});
  return RunProgram(std::move(argv));
}

TEST(ListenFailure, ATakenPortEndsTheProgramWithTheAddress) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, and the acceptor holds it until the test ends, so
  // each program below finds it taken.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  TempDir dir;
  const std::string ini = dir.str() + "/Config.ini", table = dir.str() + "/apps.ini";
  WriteFile(ini, "MPort=" + port + "\r\nListen=127.0.0.1\r\nServerRoot=" + dir.str() + "\r\n");
  WriteFile(table, "[demo]\nDataServerPort=9100\n");
  const std::vector<std::vector<std::string>> programs = {
      {TORVAN_RUNTIME_BIN, "--config", ini},
      {TORVAN_DIRECTORY_BIN, "--listen", "127.0.0.1:" + port, "--table", table},
      {TORVAN_HMAC_STANDIN_BIN, "--port", port},
  };
  for (const auto& argv : programs) {
    SCOPED_TRACE(argv[0]);
    const auto r = RunForErrors(argv);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot listen on 127.0.0.1:" + port + ": address already in use"), std::string::npos)
        << r.output;
  }
}

}  // namespace
}  // namespace torvan::testing
