/*
 * Checks how a histogram sorts values into buckets, that concurrent additions are all counted, and
 * that bad bounds are rejected. Reading adds up the stripes and gives cumulative counts, so each
 * bucket includes the ones before it and the last equals the total.
 */
#include "util/striped_histogram.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace torvan::util::metrics {
namespace {

constexpr std::array<double, 3> kBounds = {0.001, 0.01, 0.1};

// Cumulative counts of the four buckets (the last one unbounded).
std::vector<std::uint64_t> Cumulative(const StripedHistogram& h) {
  std::vector<std::uint64_t> out;
  for (const auto& b : h.read().bucket) out.push_back(b.cumulative_count);
  return out;
}

// Bounds are inclusive: 0.001 lands in the first bucket and 0.0011 in the second, giving 0, 1, 1,
// 1.
TEST(StripedHistogram, PutsEachValueInTheFirstBucketWhoseBoundItDoesNotExceed) {
  const struct {
    double value;
    std::vector<std::uint64_t> cumulative;
  } cases[] = {
      {0.0, {1, 1, 1, 1}},    {0.001, {1, 1, 1, 1}}, {0.0011, {0, 1, 1, 1}},
      {0.1, {0, 0, 1, 1}},    {0.5, {0, 0, 0, 1}},   {1e9, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    StripedHistogram h(kBounds);
    h.observe(c.value);
    EXPECT_EQ(Cumulative(h), c.cumulative) << c.value;
    EXPECT_TRUE(std::isinf(h.read().bucket.back().upper_bound));
  }
}

// Threads adding at once lose no count: the stripes add up to every value observed.
TEST(StripedHistogram, CountsEveryValueOfThreadsAddingAtOnce) {
  StripedHistogram h(kBounds);
  constexpr int kThreads = 24, kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&h, t] {
      // Odd threads add 0.005, which falls in the second bucket, and even ones 0.5, which exceeds
      // every bound. Twelve threads of each kind with 20000 values make 240000 per kind.
      for (int i = 0; i < kEach; ++i) h.observe(t % 2 ? 0.005 : 0.5);
    });
  // The exact totals hold only once all threads have finished.
  for (auto& t : threads) t.join();
  const auto r = h.read();
  EXPECT_EQ(r.sample_count, static_cast<std::uint64_t>(kThreads) * kEach);
  EXPECT_EQ(Cumulative(h), (std::vector<std::uint64_t>{0, 240000, 240000, 480000}));
  // The order of floating-point additions varies between runs, so the sum, about 121200, is
  // compared with a tolerance.
  EXPECT_NEAR(r.sample_sum, kThreads / 2 * kEach * (0.005 + 0.5), 1e-3);
}

TEST(StripedHistogram, RefusesBoundsThatDoNotRise) {
  const std::array<double, 2> falling = {0.1, 0.01};
  EXPECT_THROW(StripedHistogram{falling}, std::invalid_argument);
}

}  // namespace
}  // namespace torvan::util::metrics
