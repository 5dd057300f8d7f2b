#pragma once
// The command line of the small stand-in programs: "--listen HOST:PORT" or "--help".

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "util/log.h"
#include "util/text.h"

namespace torvan::tools {

struct ListenAddress {
  std::string host, port;
};

// The address of "--listen"; prints the usage and ends the program for "--help" and for anything
// else. Log lines go to standard output from here on, where tests and demo/run read "listening".
inline ListenAddress ParseListenCommandLine(int argc, char** argv, const std::string& program,
                                            const char* help) {
  std::string listen;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << help;
      std::exit(0);
    }
    if (a != "--listen" || i + 1 >= argc) {
      std::cerr << program << ": unknown argument '" << a << "'\n\n" << help;
      std::exit(2);
    }
    listen = argv[++i];
  }
  const auto colon = listen.rfind(':');
  const auto port = colon == std::string::npos ? std::nullopt : util::TryStrToInt(listen.substr(colon + 1));
  if (!port || *port < 0 || *port > 65535) {
    std::cerr << program << ": --listen needs HOST:PORT, got '" << listen << "'\n";
    std::exit(2);
  }
  util::SetLogSink([](std::string_view line) { std::cout << line << std::endl; });
  return {listen.substr(0, colon), listen.substr(colon + 1)};
}

}  // namespace torvan::tools
