/*
 * Checks how the metrics texts of several workers become one text. Samples with the same name and
 * labels are added, while a sample found in one text only is carried over. The expected strings
 * are compared whole, so they also fix the order of lines and the number format.
 */
#include "dataserver/figures_sum.h"

#include <gtest/gtest.h>

namespace torvan::dataserver {
namespace {

const std::string kWorker0 =
    "# HELP torvan_calls_total Calls answered\n"
    "# TYPE torvan_calls_total counter\n"
    "torvan_calls_total{app=\"a\"} 3\n"
    "# HELP torvan_latency_seconds Latency\n"
    "# TYPE torvan_latency_seconds histogram\n"
    "torvan_latency_seconds_count{app=\"a\"} 3\n"
    "torvan_latency_seconds_sum{app=\"a\"} 0.25\n"
    "torvan_latency_seconds_bucket{app=\"a\",le=\"+Inf\"} 3\n";
// The app="b" series is missing from kWorker0, so its line has to be placed among the calls_total
// samples, above the comments of the next family.
const std::string kWorker1 =
    "# HELP torvan_calls_total Calls answered\n"
    "# TYPE torvan_calls_total counter\n"
    "torvan_calls_total{app=\"a\"} 4\n"
    "torvan_calls_total{app=\"b\"} 1\n"
    "# HELP torvan_latency_seconds Latency\n"
    "# TYPE torvan_latency_seconds histogram\n"
    "torvan_latency_seconds_count{app=\"a\"} 1\n"
    "torvan_latency_seconds_sum{app=\"a\"} 0.5\n"
    "torvan_latency_seconds_bucket{app=\"a\",le=\"+Inf\"} 1\n";

TEST(SumFigures, EqualSeriesAreAddedAndEachFamilyKeepsItsSeriesBelowItsCommentsOnce) {
  // 0.25 and 0.5 are exact in binary, so their sum prints as 0.75 without rounding digits.
  EXPECT_EQ(SumFigures({kWorker0, kWorker1}),
            "# HELP torvan_calls_total Calls answered\n"
            "# TYPE torvan_calls_total counter\n"
            "torvan_calls_total{app=\"a\"} 7\n"
            "torvan_calls_total{app=\"b\"} 1\n"
            "# HELP torvan_latency_seconds Latency\n"
            "# TYPE torvan_latency_seconds histogram\n"
            "torvan_latency_seconds_count{app=\"a\"} 4\n"
            "torvan_latency_seconds_sum{app=\"a\"} 0.75\n"
            "torvan_latency_seconds_bucket{app=\"a\",le=\"+Inf\"} 4\n");
}

TEST(SumFigures, EdgeCases) {
  // In the last case family a keeps the place it had in the first text and becomes 1 + 2 = 3,
  // while b follows it although the second text lists b first. Samples without comment lines are
  // added as well, and the result ends in a line break even when the inputs do not.
  const struct {
    const char* what;
    std::vector<std::string> texts;
    std::string sum;
  } cases[] = {
      {"nothing", {}, ""},
      {"a worker without figures yet", {"", "x 2\n"}, "x 2\n"},
      {"one text comes back as it was", {kWorker0}, kWorker0},
      {"no final line break", {"x 1", "x 2"}, "x 3\n"},
      {"a family only a later worker has", {"# TYPE a gauge\na 1\n", "# TYPE b gauge\nb 5\n# TYPE a gauge\na 2\n"},
       "# TYPE a gauge\na 3\n# TYPE b gauge\nb 5\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(SumFigures(c.texts), c.sum) << c.what;
}

}  // namespace
}  // namespace torvan::dataserver
