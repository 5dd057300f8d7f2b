/*
 * Keeps the process's counters, gauges and latency histograms in one object that is created on
 * first use, and writes them out as Prometheus text. Counters and gauges live in the registry,
 * while the striped histograms are kept beside it and turned into metric families only when the
 * text is made. One mutex guards the maps of named figures, the observed gauges and the
 * per-application histograms. Entries are added but not removed, which lets callers hold on to
 * pointers to them.
 */
#include "util/metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "util/striped_histogram.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace torvan::util::metrics {
namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;

// A floating-point duration keeps the fraction that whole seconds would lose: 1.5 ms gives 0.0015.
double Seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// Event and data-call latencies: 0.1 ms to 10 s.
constexpr std::array<double, 15> kLatencyBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                   0.05,   0.1,     0.25,   0.5,   1,      2.5,   10};

prometheus::MetricFamily HistogramFamily(std::string name, std::string help) {
  prometheus::MetricFamily f;
  f.name = std::move(name);
  f.help = std::move(help);
  // The text serializer picks its output by the family's type, so this must agree with the
  // histogram part that HistogramMetric fills.
  f.type = prometheus::MetricType::Histogram;
  return f;
}

prometheus::ClientMetric HistogramMetric(const StripedHistogram& h,
                                         std::vector<prometheus::ClientMetric::Label> labels) {
  prometheus::ClientMetric m;
  m.label = std::move(labels);
  m.histogram = h.read();
  return m;
}

struct Figures {
  // Must stay the first member: the families below are registered with it while the object is
  // being constructed, in order of declaration.
  std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
  prometheus::Counter& events = BuildCounter()
                                    .Name("torvan_events_total")
                                    .Help("Browser events answered")
                                    .Register(*registry)
                                    .Add({});
  // The latency histograms are striped ones, written into the text beside the registry's.
  StripedHistogram eventLatency{kLatencyBounds};
  prometheus::Family<prometheus::Counter>& http = BuildCounter()
                                                      .Name("torvan_http_responses_total")
                                                      .Help("HTTP answers by status code")
                                                      .Register(*registry);
  prometheus::Family<prometheus::Counter>& scriptFailures =
      BuildCounter()
          .Name("torvan_script_failures_total")
          .Help("Script runs that ended in failure, by application")
          .Register(*registry);
  prometheus::Family<prometheus::Counter>& remoteErrors =
      BuildCounter()
          .Name("torvan_remote_call_errors_total")
          .Help("Data server calls that failed, by application")
          .Register(*registry);

  // Guards the four containers below. It is not recursive: remote() takes it itself, whereas
  // gauge() expects the caller to hold it.
  std::mutex mutex;
  // The transparent comparison lets a string_view be looked up without building a string, so a
  // string is made only for a new name.
  std::map<std::string, prometheus::Counter*, std::less<>> counters;
  std::map<std::string, prometheus::Gauge*, std::less<>> gauges;
  std::vector<std::pair<prometheus::Gauge*, std::function<double()>>> observed;
  // Each histogram has its own allocation and stays in the map, so the pointer a RemoteCallCounter
  // keeps remains valid as the map grows.
  std::map<std::string, std::unique_ptr<StripedHistogram>, std::less<>> remoteLatency;  // by application

  StripedHistogram& remote(std::string_view app) {
    std::lock_guard lock(mutex);
    auto it = remoteLatency.find(app);
    if (it == remoteLatency.end())
      it = remoteLatency.emplace(std::string(app), std::make_unique<StripedHistogram>(kLatencyBounds)).first;
    return *it->second;
  }

  prometheus::Gauge& gauge(std::string_view name, std::string_view help) {
    auto it = gauges.find(name);
    // A known name returns its first gauge, and the help text of later calls is ignored.
    if (it != gauges.end()) return *it->second;
    auto& g = BuildGauge()
                  .Name("torvan_" + std::string(name))
                  .Help(std::string(help))
                  .Register(*registry)
                  .Add({});
    gauges.emplace(std::string(name), &g);
    return g;
  }
};

Figures& F() {
  // The language makes this initialisation thread-safe, so the first figures may be counted from
  // several threads at once.
  static Figures f;
  return f;
}

}  // namespace

prometheus::Registry& Registry() { return *F().registry; }

void CountEvent(Duration latency) {
  F().events.Increment();
  F().eventLatency.observe(Seconds(latency));
}

// Adding labels that the family already has returns the existing counter, so each status code
// keeps a single series.
void CountHttpStatus(int status) { F().http.Add({{"code", std::to_string(status)}}).Increment(); }

void CountScriptFailure(std::string_view app) {
  F().scriptFailures.Add({{"app", std::string(app)}}).Increment();
}

void CountRemoteCall(std::string_view app, Duration latency, bool failed) {
  // A temporary counter has nothing remembered, so each call here looks its series up again.
  // Callers with many calls should keep a RemoteCallCounter of their own.
  RemoteCallCounter().count(app, latency, failed);
}

void RemoteCallCounter::count(std::string_view app, Duration latency, bool failed) {
  // The null test is needed besides the name test: app_ starts empty, so a first call with an
  // empty application name would otherwise go on to use null pointers.
  if (!latency_ || app != app_) {
    const prometheus::Labels labels{{"app", std::string(app)}};
    latency_ = &F().remote(app);
    // The error series exists from the first call, so that a rate of errors reads 0, not absent.
    errors_ = &F().remoteErrors.Add(labels);
    app_ = app;
  }
  // With the application unchanged, the call gets here without the mutex or a label lookup.
  latency_->observe(Seconds(latency));
  if (failed) errors_->Increment();
}

void Count(std::string_view name, std::string_view help, double by) {
  auto& f = F();
  std::lock_guard lock(f.mutex);
  auto it = f.counters.find(name);
  if (it == f.counters.end()) {
    auto& c = BuildCounter()
                  .Name("torvan_" + std::string(name))
                  .Help(std::string(help))
                  .Register(*f.registry)
                  .Add({});
    // The family and its one unlabelled series are made at the first count of a name. Later calls
    // find the pointer and skip the registration.
    it = f.counters.emplace(std::string(name), &c).first;
  }
  it->second->Increment(by);
}

void SetGauge(std::string_view name, std::string_view help, double value) {
  auto& f = F();
  std::lock_guard lock(f.mutex);
  f.gauge(name, help).Set(value);
}

void Observe(std::string_view name, std::string_view help, std::function<double()> read) {
  auto& f = F();
  std::lock_guard lock(f.mutex);
  // Observing one name twice adds two readers for the same gauge. They run in the order they were
  // added, so the last one's value is what gets written.
  f.observed.emplace_back(&f.gauge(name, help), std::move(read));
}

std::string Text() {
  auto& f = F();
  auto event = HistogramFamily("torvan_event_latency_seconds", "Time from an event's arrival to its reply");
  event.metric.push_back(HistogramMetric(f.eventLatency, {}));
  auto remote = HistogramFamily("torvan_remote_call_latency_seconds", "Data server calls by application");
  {
    std::lock_guard lock(f.mutex);
    // The readers run with the mutex held, so a reader must not call Count, SetGauge, Observe or
    // anything that reaches remote(), or it would block on the same mutex. They run before Collect
    // so that the text shows their fresh values.
    for (auto& [gauge, read] : f.observed) gauge->Set(read());
    for (const auto& [app, h] : f.remoteLatency) remote.metric.push_back(HistogramMetric(*h, {{"app", app}}));
  }
  // Collect copies the registry's figures. The two histogram families are unknown to the registry
  // and have to be appended by hand.
  auto families = f.registry->Collect();
  families.push_back(std::move(event));
  families.push_back(std::move(remote));
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace torvan::util::metrics
