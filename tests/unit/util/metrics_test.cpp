#include "util/metrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace torvan::util::metrics {
namespace {

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// A counter that keeps the series of its last application still counts a call under the
// application that call names, when one caller serves several in turn.
TEST(RemoteCallCounter, CountsEachCallUnderTheApplicationItNames) {
  RemoteCallCounter counter;
  const struct {
    const char* app;
    bool failed;
  } calls[] = {{"rcc_a", false}, {"rcc_a", true}, {"rcc_b", true}, {"rcc_a", false}, {"rcc_b", false}};
  for (const auto& c : calls) counter.count(c.app, std::chrono::milliseconds(1), c.failed);
  const std::string text = Text();
  EXPECT_TRUE(Has(text, "torvan_remote_call_latency_seconds_count{app=\"rcc_a\"} 3")) << text;
  EXPECT_TRUE(Has(text, "torvan_remote_call_errors_total{app=\"rcc_a\"} 1")) << text;
  EXPECT_TRUE(Has(text, "torvan_remote_call_latency_seconds_count{app=\"rcc_b\"} 2")) << text;
  EXPECT_TRUE(Has(text, "torvan_remote_call_errors_total{app=\"rcc_b\"} 1")) << text;
  CountRemoteCall("rcc_b", std::chrono::milliseconds(1), false);
  EXPECT_TRUE(Has(Text(), "torvan_remote_call_latency_seconds_count{app=\"rcc_b\"} 3"));
}

}  // namespace
}  // namespace torvan::util::metrics
