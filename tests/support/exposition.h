#pragma once
// A check of the Prometheus text exposition format, for the tests that scrape /metrics.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/http_client.h"

namespace torvan::testing {

// Every line of a scrape, checked against the text format: HELP, TYPE or one sample. The samples
// by series ("name{labels}").
inline std::map<std::string, double> ParseExposition(const std::string& text) {
  static const std::regex kHelp(R"(# HELP [a-zA-Z_:][a-zA-Z0-9_:]* .*)");
  static const std::regex kType(R"(# TYPE [a-zA-Z_:][a-zA-Z0-9_:]* (counter|gauge|histogram|summary|untyped))");
  static const std::regex kSample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*(\{[a-zA-Z_][a-zA-Z0-9_]*="(\\.|[^"\\])*"(,[a-zA-Z_][a-zA-Z0-9_]*="(\\.|[^"\\])*")*\})?) ([-+]?([0-9.eE+-]+|Inf|NaN))( -?[0-9]+)?)");
  std::map<std::string, double> series;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::smatch m;
    if (std::regex_match(line, kHelp) || std::regex_match(line, kType)) continue;
    if (!std::regex_match(line, m, kSample)) {
      ADD_FAILURE() << "line " << n << " is not in the text format: " << line;
      continue;
    }
    series[m[1].str()] = std::stod(m[6].str());
  }
  EXPECT_GT(n, 0);
  return series;
}

// GET /metrics on `port`: the series of a valid scrape.
inline std::map<std::string, double> Scrape(int port) {
  HttpReply r = HttpCall(port, "GET", "/metrics");
  EXPECT_EQ(r.status, 200u);
  EXPECT_NE(r.contentType.find("text/plain; version=0.0.4"), std::string::npos) << r.contentType;
  return ParseExposition(r.body);
}

}  // namespace torvan::testing
