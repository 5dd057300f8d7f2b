#pragma once
// A latency histogram that many threads add to at once without waiting for each other: each
// thread adds to one of a few stripes of counts (on cache lines of their own), and reading adds
// the stripes up. A locked histogram made the data server's threads queue on its lock once per
// call.

#include <prometheus/client_metric.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torvan::util::metrics {

class StripedHistogram {
 public:
  static constexpr std::size_t kMaxBounds = 15;

  // `bounds`: the buckets' upper bounds, rising, at most kMaxBounds; a last bucket takes the rest.
  explicit StripedHistogram(std::span<const double> bounds);

  void observe(double value);
  // Counts and sum so far. Taken while others add, they may differ by the calls still under way.
  prometheus::ClientMetric::Histogram read() const;

 private:
  struct alignas(64) Stripe {
    std::array<std::atomic<std::uint64_t>, kMaxBounds + 1> buckets{};
    std::atomic<double> sum{0};
  };
  static constexpr std::size_t kStripes = 16;

  std::array<double, kMaxBounds> bounds_{};
  std::size_t boundCount_;
  std::array<Stripe, kStripes> stripes_;
};

}  // namespace torvan::util::metrics
