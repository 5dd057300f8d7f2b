// The runtime's /metrics, scraped and parsed as the Prometheus text format, moves with the
// events, failures and data calls of a session; /healthz tells when a peer is gone.

#include <gtest/gtest.h>

#include <string>

#include "integration/lock_page.h"
#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "support/exposition.h"
#include "support/loopback_services.h"

namespace torvan::testing {
namespace {

// Compares counters scraped around a known number of clicks, then checks the health answers of the
// runtime and of the data server. The shared lock page has no button that fails, so one is added
// whose script clicks a control the page lacks. Each test starts its own processes, which lets
// counters be compared with exact numbers.
const std::string kBroken =
    "<Control_Broken>\r\nStart=20<c>180<c>9<c>100<c>30<c><c>Broken\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=ExecButtonClick(Nowhere)\r\n</Control_Broken>\r\n";

std::string PageWithBrokenButton() {
  std::string page = kLockPage + kBroken;
  // The 16 is the length of "Unlock=Control" with its CR LF. The entry is replaced by itself plus
  // the new one; if the lock page no longer had it, replace would throw.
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
  // Taken once the page is open, so events sent while opening stay out of the difference below.
  auto opened = Scrape(port);
  for (int i = 0; i < 3; ++i) ClickLockButton(port, s, "Lock");
  // The helper fits any button named this way. It throws on a reply without ops, so a failing
  // script must still be answered normally.
  ClickLockButton(port, s, "Broken");
  auto after = Scrape(port);

  EXPECT_EQ(after["torvan_sessions"], 1);
  // Three clicks on Lock and one on Broken make 4.
  EXPECT_EQ(after["torvan_events_total"] - opened["torvan_events_total"], 4);
  EXPECT_EQ(after["torvan_event_latency_seconds_count"], after["torvan_events_total"]);
  // Prometheus buckets are cumulative, so the +Inf bucket must equal the count of observations.
  EXPECT_EQ(after["torvan_event_latency_seconds_bucket{le=\"+Inf\"}"], after["torvan_events_total"]);
  EXPECT_EQ(after["torvan_script_failures_total{app=\"demo\"}"], 1);
  // Opening the page read it from the data server.
  EXPECT_GT(after["torvan_remote_call_latency_seconds_count{app=\"demo\"}"], 0);
  EXPECT_EQ(after["torvan_remote_call_errors_total{app=\"demo\"}"], 0);
  // A lower bound, as replies other than those to the four clicks may be counted too.
  EXPECT_GE(after["torvan_http_responses_total{code=\"200\"}"] -
                opened["torvan_http_responses_total{code=\"200\"}"], 4);
}

TEST(Observability, HealthNamesEachPeerAndFailsWhenOneIsGone) {
  TempDir dir;
  DataServerProcess data;
  WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", data.port));
  // Held by pointer so that the loop can stop it while the runtime keeps running.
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
  // The order of the cases matters: the directory is stopped for the second and not started again.
  for (const Case& c : {Case{true, 200, "ok", true}, Case{false, 503, "failing", false}}) {
    if (!c.directoryUp) directory.reset();
    HttpReply r = HttpCall(runtime.port, "GET", "/healthz");
    SCOPED_TRACE(r.body);
    EXPECT_EQ(r.status, c.status);
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["status"], c.overall);
    // Compared as a yes or no, so the wording of a failed check is left open.
    EXPECT_EQ(j["checks"]["directory"] == "ok", c.directoryOk);
    EXPECT_EQ(j["checks"][dataCheck], "ok");
  }
}

TEST(Observability, TheDataServerCountsCallsByDatabaseAndChecksItsFolder) {
  // The port is chosen beforehand because it goes on the data server's command line.
  const int metrics = FreeLoopbackPort();
  DataServerProcess data("TORVAN_demo", "demo", "secret",
                         {"--metrics-listen", "127.0.0.1:" + std::to_string(metrics)});
  ExecSql(data, "CREATE TABLE T (a int)");
  auto m = Scrape(metrics);
  // The one ExecSql call gives 1. Here the app label holds the database name, not the application
  // name "demo" that the runtime uses.
  EXPECT_EQ(m["torvan_remote_call_latency_seconds_count{app=\"TORVAN_demo\"}"], 1);
  EXPECT_EQ(m["torvan_remote_call_errors_total{app=\"TORVAN_demo\"}"], 0);
  HttpReply health = HttpCall(metrics, "GET", "/healthz");
  EXPECT_EQ(health.status, 200u) << health.body;
  EXPECT_EQ(HttpCall(metrics, "GET", "/elsewhere").status, 404u);
}

}  // namespace
}  // namespace torvan::testing
