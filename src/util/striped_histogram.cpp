/*
 * Counts values into buckets with relaxed atomic additions and merges the stripes on reading. The
 * stripes hold plain counts per bucket; the running totals that Prometheus expects are formed only
 * in the read. The bounds are fixed at construction, so threads read them without a lock.
 */
#include "util/striped_histogram.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace torvan::util::metrics {

StripedHistogram::StripedHistogram(std::span<const double> bounds) : boundCount_(bounds.size()) {
  if (bounds.size() > kMaxBounds || !std::is_sorted(bounds.begin(), bounds.end()))
    throw std::invalid_argument("histogram bounds must rise and number at most 15");
  std::copy(bounds.begin(), bounds.end(), bounds_.begin());
}

void StripedHistogram::observe(double value) {
  // Threads take stripes in the order they first observe, so a few dozen threads share each.
  static std::atomic<std::size_t> nextThread{0};
  // Drawn once per thread and shared by all histograms: thread 17 uses stripe 1 in each.
  thread_local const std::size_t thread = nextThread++;
  Stripe& s = stripes_[thread % kStripes];
  // A value equal to a bound belongs to that bound's bucket ("le").
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(bounds_.begin(), bounds_.begin() + static_cast<std::ptrdiff_t>(boundCount_), value) -
      bounds_.begin());
  // With bounds 1 and 5, the value 5 goes to bucket 1 and 7 to bucket 2, the one past the last
  // bound.
  s.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  s.sum.fetch_add(value, std::memory_order_relaxed);
}

prometheus::ClientMetric::Histogram StripedHistogram::read() const {
  prometheus::ClientMetric::Histogram h;
  std::array<std::uint64_t, kMaxBounds + 1> counts{};
  for (const auto& s : stripes_) {
    for (std::size_t b = 0; b <= boundCount_; ++b) counts[b] += s.buckets[b].load(std::memory_order_relaxed);
    h.sample_sum += s.sum.load(std::memory_order_relaxed);
  }
  for (std::size_t b = 0; b <= boundCount_; ++b) {
    // Reported buckets are cumulative: counts 2, 3 and 1 become 2, 5 and 6, so the infinite bucket
    // equals the sample count.
    h.sample_count += counts[b];
    h.bucket.push_back({h.sample_count, b < boundCount_ ? bounds_[b] : std::numeric_limits<double>::infinity()});
  }
  return h;
}

}  // namespace torvan::util::metrics
