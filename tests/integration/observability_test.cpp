// The runtime's /metrics, scraped and parsed as the Prometheus text format, moves with the
// events, failures and data calls of a session; /healthz tells when a peer is gone.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "integration/lock_page.h"
#include "integration/runtime_stack.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {

// Every line of a scrape, checked against the text format: HELP, TYPE or one sample. The samples
// by series ("name{labels}").
std::map<std::string, double> ParseExposition(const std::string& text) {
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

std::map<std::string, double> Scrape(int port) {
  HttpReply r = HttpCall(port, "GET", "/metrics");
  EXPECT_EQ(r.status, 200u);
  EXPECT_NE(r.contentType.find("text/plain; version=0.0.4"), std::string::npos) << r.contentType;
  return ParseExposition(r.body);
}

const std::string kBroken =
    "<Control_Broken>\r\nStart=20<c>180<c>9<c>100<c>30<c><c>Broken\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=ExecButtonClick(Nowhere)\r\n</Control_Broken>\r\n";

std::string PageWithBrokenButton() {
  std::string page = kLockPage + kBroken;
  page.replace(page.find("Unlock=Control\r\n"), 16, "Unlock=Control\r\nBroken=Control\r\n");
  return page;
}

TEST(Observability, MetricsParseAndMoveWithEventsFailuresAndDataCalls) {
  OnePageApplication app(PageWithBrokenButton());
  const int port = app.runtime->port;
  auto before = Scrape(port);
  EXPECT_EQ(before["torvan_sessions"], 0);
  EXPECT_EQ(before["torvan_events_total"], 0);

  BrowserSession s(port, "HYDWID=demo");
  s.reportScreen(390, 844);
  s.follow();
  ASSERT_FALSE(s.ended()) << s.endHtml();
  auto opened = Scrape(port);
  for (int i = 0; i < 3; ++i) ClickLockButton(port, s, "Lock");
  ClickLockButton(port, s, "Broken");
  auto after = Scrape(port);

  EXPECT_EQ(after["torvan_sessions"], 1);
  EXPECT_EQ(after["torvan_events_total"] - opened["torvan_events_total"], 4);
  EXPECT_EQ(after["torvan_event_latency_seconds_count"], after["torvan_events_total"]);
  EXPECT_EQ(after["torvan_event_latency_seconds_bucket{le=\"+Inf\"}"], after["torvan_events_total"]);
  EXPECT_EQ(after["torvan_script_failures_total{app=\"demo\"}"], 1);
  // Opening the page read it from the data server.
  EXPECT_GT(after["torvan_remote_call_latency_seconds_count{app=\"demo\"}"], 0);
  EXPECT_EQ(after["torvan_remote_call_errors_total{app=\"demo\"}"], 0);
  EXPECT_GE(after["torvan_http_responses_total{code=\"200\"}"] -
                opened["torvan_http_responses_total{code=\"200\"}"], 4);
}

TEST(Observability, HealthNamesEachPeerAndFailsWhenOneIsGone) {
  TempDir dir;
  DataServerProcess data;
  WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", data.port));
  auto directory = std::make_unique<DirectoryProcess>((dir.path() / "apps.ini").string());
  RuntimeProcess runtime(dir, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory->port) +
                                  "\r\nHealthDataServers=127.0.0.1:" + std::to_string(data.port) +
                                  "\r\n");
  const std::string dataCheck = "dataserver 127.0.0.1:" + std::to_string(data.port);
  struct Case {
    bool directoryUp;
    unsigned status;
    const char* overall;
    bool directoryOk;
  };
  for (const Case& c : {Case{true, 200, "ok", true}, Case{false, 503, "failing", false}}) {
    if (!c.directoryUp) directory.reset();
    HttpReply r = HttpCall(runtime.port, "GET", "/healthz");
    SCOPED_TRACE(r.body);
    EXPECT_EQ(r.status, c.status);
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["status"], c.overall);
    EXPECT_EQ(j["checks"]["directory"] == "ok", c.directoryOk);
    EXPECT_EQ(j["checks"][dataCheck], "ok");
  }
}

}  // namespace
}  // namespace torvan::testing
