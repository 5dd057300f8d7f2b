// torvan-hmac-standin [--port N]: the stand-in HMAC service on 127.0.0.1 (default port 19999,
// 0 picks a free one and prints it). Runs until it is stopped.

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "hmac_standin.h"

int main(int argc, char** argv) {
  unsigned long port = 19999;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      // strtoul stops at the first character it can't use, so "80x" leaves end on the x and is
      // refused. "-1" wraps round to a huge unsigned value and fails the range test instead.
      if (*end != '\0' || port > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
      return 2;
    }
  }
  // Blocked before the server is constructed: otherwise a signal could take its default action and
  // end the process before sigwait collects it.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server thread inherits the mask
  try {
    torvan::tools::HmacStandIn server(static_cast<unsigned short>(port));
    std::printf("listening on 127.0.0.1:%d\n", server.port());
    // Output to a pipe is fully buffered, so without the flush a script waiting for the chosen
    // port would read nothing while main sits in sigwait.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
  } catch (const boost::system::system_error& e) {
    std::string why = e.code().message();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    std::fprintf(stderr, "torvan-hmac-standin: cannot listen on 127.0.0.1:%lu: %s\n", port, why.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torvan-hmac-standin: %s\n", e.what());
    return 1;
  }
  return 0;
}
