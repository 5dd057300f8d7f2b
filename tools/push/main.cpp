// torvan-push: the push server of the browser push channel.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "observability/operating_port.h"
#include "push/server.h"
#include "util/log.h"
#include "util/text.h"

using namespace torvan;

namespace {

// Printed to stdout for --help and to stderr by Usage. The defaults quoted here are plain text
// that repeats the fallbacks in Main, so a changed fallback has to be changed here as well.
constexpr const char* kHelp = R"(usage:
  torvan-push --listen HOST:PORT [options]
      Serve the push protocol over WebSocket: logins by name, messages routed to the receiver's
      link, simple sends (see docs/push.md). PORT 0 picks a free port (the log line "listening"
      shows it). Stops cleanly on SIGTERM or SIGINT.
      options:
        --threads N            threads serving every link (default: the processor count, at most 8)
        --max-connections N    links at once; more are answered 503 (default 10000)
        --max-users N          names logged in at once; a further login is answered
                               Sys_WaitFor_Connect and closed (default 10000)
        --max-frame BYTES      largest frame a client may send (default 65536)
        --max-queue BYTES      bytes waiting for a slow receiver before sends to it fail
                               (default 1048576)
        --idle-timeout SEC     close a link that sent nothing this long (default 300)
        --secret-file FILE     logins need a token made with the secret in FILE (first line)
                               for their name; the runtime's PushSecret is the same secret
        --redis HOST:PORT      share names and messages with the other push servers on this
                               Redis (default: this server alone)
        --redis-password-file FILE  the Redis password (first line)
        --metrics-listen HOST:PORT  serve /metrics and /healthz there (default: off; keep it
                               on loopback)
        --verbose              log every link that ends
  torvan-push --help
)";

// Returns the exit status for a bad command line, 2, so that Main can return the call directly.
// Failures past the parsing exit with 1.
int Usage(const std::string& msg) {
  std::cerr << "torvan-push: " << msg << "\n\n" << kHelp;
  return 2;
}

// Collects the options in a map first, then takes out each one it knows. Whatever is still in the
// map at the end is an unknown option, so a new option has to be erased from opt once it is read.
int Main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--verbose") {
      verbose = true;
    } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, even when it starts with
      // "--". An option given twice keeps its last value.
      opt[a.substr(2)] = argv[++i];
    } else {
      return Usage("unknown or incomplete argument '" + a + "'");
    }
  }
  push::ServerOptions o;
  std::string listen = opt.count("listen") ? opt["listen"] : "127.0.0.1:9200";
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:9200"
  // gives host "[::1]" and port "9200", and the next step strips the brackets to "::1".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || !util::TryStrToInt(listen.substr(colon + 1)))
    return Usage("--listen needs HOST:PORT, got '" + listen + "'");
  o.host = listen.substr(0, colon);
  if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') o.host = o.host.substr(1, o.host.size() - 2);
  o.port = listen.substr(colon + 1);
  std::string bad;
  // Gives the default when the option is absent. A value that is no number or is below min also
  // yields the default, but the first such error is kept in bad, so the calls below can all run
  // before a single check reports it.
  auto num = [&](const char* name, long long def, long long min) {
    if (!opt.count(name)) return def;
    auto v = util::TryStrToInt(opt[name]);
    if (!v || *v < min) {
      if (bad.empty()) bad = std::string("--") + name + " needs a number of at least " + std::to_string(min);
      return def;
    }
    opt.erase(name);
    return static_cast<long long>(*v);
  };
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 16
  // processors give 8.
  unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  o.threads = static_cast<unsigned>(num("threads", hw, 1));
  o.maxConnections = static_cast<std::size_t>(num("max-connections", 10000, 1));
  o.maxUsers = static_cast<std::size_t>(num("max-users", 10000, 1));
  o.maxFrame = static_cast<std::size_t>(num("max-frame", 65536, 64));
  o.maxQueuedBytes = static_cast<std::size_t>(num("max-queue", 1024 * 1024, 1024));
  o.idleTimeout = std::chrono::seconds(num("idle-timeout", 300, 1));
  if (!bad.empty()) return Usage(bad);
  opt.erase("listen");
  if (opt.count("secret-file")) {
    std::ifstream in(opt["secret-file"]);
    // A blank first line is an error, because an empty secret in the options means that logins
    // need no token at all.
    if (!in || !std::getline(in, o.secret) || util::Trim(o.secret).empty()) {
      std::cerr << "torvan-push: cannot read a secret from " << opt["secret-file"] << "\n";
      return 1;
    }
    o.secret = util::Trim(o.secret);
    opt.erase("secret-file");
  }
  if (opt.count("redis")) {
    o.redisAddress = opt["redis"];
    opt.erase("redis");
  }
  if (opt.count("redis-password-file")) {
    std::ifstream in(opt["redis-password-file"]);
    if (!in || !std::getline(in, o.redisPassword)) {
      std::cerr << "torvan-push: cannot read a password from " << opt["redis-password-file"] << "\n";
      return 1;
    }
    o.redisPassword = util::Trim(o.redisPassword);
    opt.erase("redis-password-file");
  }
  const std::string metricsListen = opt.count("metrics-listen") ? opt["metrics-listen"] : "";
  opt.erase("metrics-listen");
  if (!opt.empty()) return Usage("unknown option --" + opt.begin()->first);

  // Set before the server is built, since its constructor already logs when it joins a relay. Each
  // line is flushed so that it shows at once even when stdout is a pipe or a file.
  util::SetLogSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  if (verbose) util::SetLogLevel(util::LogLevel::Debug);
  push::PushServer server(o);
  auto st = server.listen();
  if (!st.ok()) {
    std::cerr << "torvan-push: " << st.error << "\n";
    return 1;
  }
  std::string metricsError;
  auto metrics = observability::StartOperatingPort(metricsListen, {}, metricsError);
  if (!metricsError.empty()) {
    std::cerr << "torvan-push: " << metricsError << "\n";
    return 1;
  }
  server.run();
  return 0;
}

}  // namespace

// Turns an exception that leaves Main into a message and exit status 1.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "torvan-push: " << e.what() << "\n";
    return 1;
  }
}
