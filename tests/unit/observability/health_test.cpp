/*
 * Checks how single probes are built, run and summed up into one health answer. HostPortOfUrl
 * reduces an address to the host:port form that TcpCheck takes, and CheckHealth runs a list of
 * named probes and returns a status code with a JSON body. The probes in the summary test are
 * fixed lambdas, while the TCP test uses real loopback ports.
 */
#include "observability/health.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/loopback_services.h"

namespace torvan::observability {
namespace {

TEST(Health, HostPortOfTheDirectoryAddress) {
  // A port in the address wins; otherwise the scheme decides, 80 or 443. User data, path and query
  // are dropped, and IPv6 brackets stay.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:9000", "127.0.0.1:9000"},
      {"http://dir.example/apps?x=1", "dir.example:80"},
      {"https://dir.example", "dir.example:443"},
      {"http://user:pw@dir.example:81/", "dir.example:81"},
      {"http://[::1]:9000/x", "[::1]:9000"},
      {"http://[::1]/x", "[::1]:80"},
      {"10.0.0.2:9000", "10.0.0.2:9000"},
  };
  for (auto [url, want] : cases) EXPECT_EQ(HostPortOfUrl(url), want) << url;
}

TEST(Health, EveryCheckIsNamedAndOneFailureFailsTheWhole) {
  struct Case {
    std::vector<HealthCheck> checks;
    int status;
    const char* overall;
  };
  const HealthCheck ok{"a", [] { return util::Status::success(); }};
  const HealthCheck bad{"b", [] { return util::Status::failure("gone"); }};
  // An empty list counts as healthy. One failure gives 503, yet the passing check is still listed
  // as "ok".
  const Case cases[] = {{{}, 200, "ok"}, {{ok}, 200, "ok"}, {{ok, bad}, 503, "failing"}};
  for (const auto& c : cases) {
    auto a = CheckHealth(c.checks);
    EXPECT_EQ(a.status, c.status);
    auto j = nlohmann::json::parse(a.body);
    EXPECT_EQ(j["status"], c.overall);
    EXPECT_EQ(j["checks"].size(), c.checks.size());
    for (const auto& check : c.checks)
      EXPECT_EQ(j["checks"][check.name], check.name == "a" ? "ok" : "gone");
  }
}

TEST(Health, TcpChecksReachAListenerAndNameWhatIsMissing) {
  testing::TempDir dir;
  testing::RedisProcess listener(dir);  // any program listening on loopback
  EXPECT_TRUE(TcpCheck("up", listener.address()).probe().ok());
  // Nothing listens on this port, so the connection is refused.
  const std::string closed = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
  const auto refused = TcpCheck("down", closed).probe();
  EXPECT_NE(refused.error.find(closed), std::string::npos) << refused.error;
  EXPECT_NE(TcpCheck("bad", "no-port").probe().error.find("no port"), std::string::npos);
  // A bracketed IPv6 literal is an address, not a name to resolve.
  const auto v6 = TcpCheck("v6", "[::1]:" + std::to_string(testing::FreeLoopbackPort())).probe();
  EXPECT_FALSE(v6.ok());
  EXPECT_EQ(v6.error.find("cannot resolve"), std::string::npos) << v6.error;
}

}  // namespace
}  // namespace torvan::observability
