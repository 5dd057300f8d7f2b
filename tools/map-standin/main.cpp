// torvan-map-standin: the stand-in of the map web service (map_standin.h) on HTTP.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "map-standin/map_standin.h"
#include "util/log.h"
#include "util/text.h"
#include "webui/http_server.h"

using namespace torvan;

namespace {

constexpr const char* kHelp = R"(usage:
  torvan-map-standin --listen HOST:PORT [--key KEY]
      Answer the map web service's conversion (/geoconv/v1/) and address (/geocoder/v2/)
      requests with XML, for tests and the demo. HOST is an IP address; PORT 0 picks a
      free port (the log line "listening" shows it). With --key, only requests whose ak
      is KEY are answered with data. Stops cleanly on SIGTERM or SIGINT.
  torvan-map-standin --help
)";

const util::Logger kLog("map-standin");

// Returns 2 for a bad command line, apart from the 1 that main returns when it cannot listen.
int Usage(const std::string& why) {
  std::cerr << "torvan-map-standin: " << why << "\n\n" << kHelp;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:9300";
  tools::MapStandInOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    // An option that comes last without its value fails this test too and is reported as an
    // unknown argument.
    if ((a == "--listen" || a == "--key") && i + 1 < argc) {
      (a == "--listen" ? listen : options.key) = argv[++i];
    } else {
      return Usage("unknown argument '" + a + "'");
    }
  }
  // The last colon is the separator, because an IPv6 host has colons of its own: "[::1]:9300"
  // gives port 9300 and host "[::1]", which loses its brackets below.
  const std::size_t colon = listen.rfind(':');
  const auto port = colon == std::string::npos ? std::nullopt : util::TryStrToInt(listen.substr(colon + 1));
  // Without a colon the port is empty, so past this line colon is a real position and the substr
  // for the host is well defined.
  if (!port || *port < 0 || *port > 65535) return Usage("--listen needs HOST:PORT, got '" + listen + "'");
  std::string host = listen.substr(0, colon);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  // Installed before anything is logged. Each line is flushed so that a program reading a pipe
  // sees the "listening" line, and the port in it, at once.
  util::SetLogSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit the mask

  // The handler keeps a reference to options, which is a local of main, so main must stay in scope
  // until the server has stopped.
  webui::HttpServer server(
      [&options](webui::HttpRequest&& req, const std::string&, webui::Responder respond) {
        const std::string target(webui::SV(req.target()));
        tools::MapStandInReply reply = req.method() == webui::http::verb::get
                                           ? tools::MapStandInAnswer(target, options)
                                           : tools::MapStandInReply{405, "only GET is served"};
        // The query holds the access key: only the path is logged.
        kLog.info("request", {{"path", target.substr(0, target.find('?'))},
                              {"status", std::to_string(reply.status)}});
        // Refusals such as a wrong key also carry status 200 and an XML body, so 200 is enough to
        // tell XML from the plain text of a 404 or 405.
        respond(webui::HttpServer::MakeResponse(
            req, static_cast<webui::http::status>(reply.status),
            reply.status == 200 ? "text/xml; charset=utf-8" : "text/plain; charset=utf-8",
            std::move(reply.body)));
      },
      webui::HttpLimits{});
  if (auto listening = server.listen(host, static_cast<std::uint16_t>(*port)); !listening) {
    std::cerr << "torvan-map-standin: " << listening.error << "\n";
    return 1;
  }
  server.run(2);
  // The port is read back from the server after listen(), as port 0 on the command line says
  // nothing about the one in use.
  kLog.info("listening", {{"address", host + ":" + std::to_string(server.port())}});
  int sig = 0;
  sigwait(&signals, &sig);
  // The set holds just two signals, so whatever is not SIGTERM is SIGINT.
  kLog.info("signal", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
  server.stop();
  kLog.info("stopped");
  return 0;
}
