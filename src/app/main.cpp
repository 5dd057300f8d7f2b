// torvan-runtime: the web runtime server.
//   torvan-runtime [--config FILE]
// Without --config it reads Config.ini beside the program file.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "server/server_module.h"
#include "util/log.h"
#include "util/metrics.h"
#include "webui/web_server.h"

namespace {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

int Usage(int code) {
  std::cout << "usage: torvan-runtime [--config FILE]\n"
               "  Serves the TORVAN mobile runtime. Without --config, Config.ini beside the\n"
               "  program is read (see docs/configuration.md).\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvan;
  std::filesystem::path config = ProgramFolder() / "Config.ini";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" && i + 1 < argc) {
      config = argv[++i];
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
    return 1;
  }
  try {
    server::ApplyProcessSettings(*settings);
  } catch (const std::exception& e) {
    std::cerr << "torvan-runtime: " << config.string() << ": " << e.what() << "\n";
    return 1;
  }

  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  server::TUniServerModule module(std::move(*settings));
  webui::WebServer web(module.WebConfig(), module.WebHooks());
  util::metrics::Observe("sessions", "Live browser sessions",
                         [&web] { return static_cast<double>(web.sessions().count()); });
  if (auto listening = web.tryStart(); !listening) {
    std::cerr << "torvan-runtime: " << listening.error << "\n";
    return 1;
  }
  std::cout << "torvan-runtime listening on http://" << module.settings().listen << ":" << web.port()
            << "/" << std::endl;
  util::Logger("app").info("server.started", {{"port", std::to_string(web.port())}});

  int sig = 0;
  sigwait(&stopSignals, &sig);
  util::Logger("app").info("server.stopping", {{"signal", std::to_string(sig)}});
  web.stop();
  return 0;
}
