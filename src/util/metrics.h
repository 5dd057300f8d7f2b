#pragma once
// The process's operating figures (sessions, events, latencies, failures, HTTP answers), kept in
// one registry so that every layer counts with one call and /metrics writes them all in the
// Prometheus text format. Each process (runtime, data server, push server) has its own.
//
// The application labels come from directory names, so their number stays bounded.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace prometheus {
class Counter;
class Registry;
}

namespace torvan::util::metrics {

class StripedHistogram;
using Duration = std::chrono::steady_clock::duration;

// The registry every figure below lives in.
prometheus::Registry& Registry();

// A browser event answered, from its arrival to its reply.
void CountEvent(Duration latency);
// An HTTP answer with this status code.
void CountHttpStatus(int status);
// A script run of an application that ended in failure.
void CountScriptFailure(std::string_view app);
// A call to an application's data server, and whether it failed.
void CountRemoteCall(std::string_view app, Duration latency, bool failed);
// The same count for one caller at a time (a session, a data-server connection) that keeps the
// series of the application it counted last: a call then takes no registry lock and builds no
// labels, which matters when many threads call at once.
class RemoteCallCounter {
 public:
  void count(std::string_view app, Duration latency, bool failed);

 private:
  std::string app_;
  StripedHistogram* latency_ = nullptr;
  prometheus::Counter* errors_ = nullptr;
};
// A named counter or gauge of a process's own ("torvan_<name>"), e.g. the data server's frames.
void Count(std::string_view name, std::string_view help, double by = 1);
void SetGauge(std::string_view name, std::string_view help, double value);
// A gauge read at every scrape (e.g. the live sessions); `read` must stay callable.
void Observe(std::string_view name, std::string_view help, std::function<double()> read);

// Every figure in the Prometheus text exposition format.
std::string Text();
inline constexpr std::string_view kTextContentType = "text/plain; version=0.0.4; charset=utf-8";

// Times a scope: the elapsed time since construction.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  Duration elapsed() const { return std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace torvan::util::metrics
