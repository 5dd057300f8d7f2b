// torvan-runtime: the web runtime server.
//   torvan-runtime [--config FILE] [--log-level LEVEL]
// Without --config it reads Config.ini beside the program file.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

#include "server/server_module.h"
#include "util/event_log.h"
#include "util/log.h"
#include "util/metrics.h"
#include "webui/web_server.h"

namespace {

// Resolves the link /proc/self/exe, so Config.ini is looked for beside the program whatever
// directory it was started from. When the link cannot be read, the current directory stands in.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// Hands back the code it was given, so that main can print the help and leave in one statement: 0
// when help was asked for, 2 for a bad argument.
int Usage(int code) {
  std::cout << "usage: torvan-runtime [--config FILE] [--log-level LEVEL]\n"
               "  Serves the TORVAN mobile runtime. Without --config, Config.ini beside the\n"
               "  program is read (see docs/configuration.md). --log-level (debug, info, warn,\n"
               "  error, off) overrides the LogLevel setting.\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvan;
  std::filesystem::path config = ProgramFolder() / "Config.ini";
  std::optional<util::LogLevel> logLevel;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option counts only when a value follows it. A trailing "--config" therefore falls through
    // to the unknown-argument branch and ends with code 2.
    if (a == "--config" && i + 1 < argc) {
      config = argv[++i];
    } else if (a == "--log-level" && i + 1 < argc) {
      logLevel = util::ParseLogLevel(argv[++i]);
      if (!logLevel) {
        std::cerr << "torvan-runtime: --log-level must be debug, info, warn, error or off\n";
        return Usage(2);
      }
    } else if (a == "--help" || a == "-h") {
      return Usage(0);
    } else {
      std::cerr << "unknown argument: " << a << "\n";
      return Usage(2);
    }
  }

  auto settings = server::LoadServerSettings(config);
  if (!settings) {
    std::cerr << "torvan-runtime: " << settings.error() << "\n";
    util::LogProgramStartupFailed("torvan-runtime", settings.error());
    return 1;
  }
  try {
    server::ApplyProcessSettings(*settings);
    // Applied after the settings, so that the level from the command line wins over the one in the
    // file.
    if (logLevel) util::SetLogLevel(*logLevel);
  } catch (const std::exception& e) {
    std::cerr << "torvan-runtime: " << config.string() << ": " << e.what() << "\n";
    util::LogProgramStartupFailed("torvan-runtime", config.string() + ": " + e.what());
    return 1;
  }

  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Without this, writing to a connection the browser has already closed could end the whole
  // process; ignored, it shows up as a write error instead.
  std::signal(SIGPIPE, SIG_IGN);

  // The settings are moved into the module, so later code reads them through module.settings().
  // Declared before the web server, the module is also destroyed after it.
  server::TUniServerModule module(std::move(*settings));
  webui::WebServer web(module.WebConfig(), module.WebHooks());
  util::metrics::Observe("sessions", "Live browser sessions",
                         [&web] { return static_cast<double>(web.sessions().count()); });
  if (auto listening = web.tryStart(); !listening) {
    std::cerr << "torvan-runtime: " << listening.error << "\n";
    util::LogProgramStartupFailed("torvan-runtime", listening.error);
    return 1;
  }
  std::cout << "torvan-runtime listening on http://" << module.settings().listen << ":" << web.port()
            << "/" << std::endl;
  util::Logger("app").info("server.started", {{"port", std::to_string(web.port())}});

  int sig = 0;
  // The main thread sleeps here until SIGINT or SIGTERM arrives. Because the signal is taken by
  // waiting, the logging and web.stop() below run as ordinary code, free of the limits of a signal
  // handler.
  sigwait(&stopSignals, &sig);
  util::Logger("app").info("server.stopping", {{"signal", std::to_string(sig)}});
  web.stop();
  return 0;
}
