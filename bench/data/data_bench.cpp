// Remote record reads against PostgreSQL's own select-only benchmark and against the physical
// floor (a bare loopback ping-pong plus the same query on SQLite directly), all in one run, each
// figure beside its goal; then the same reads by a bench-only client that polls the socket for a
// short while before sleeping on the reply.
//
//   bench_data [seconds-per-measurement [server-threads [server-processes]]]
//   (default 2 s; the data server's own defaults: threads and processes from the cores)

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_dataserver.h"
#include "data/data_module.h"
#include "data/methods.h"
#include "floor.h"
#include "pgbench.h"
#include "raw_read.h"

using namespace torvan;

namespace {

constexpr int kRows = 1000;
constexpr int kClients = 64;
constexpr int kRounds = 3;

std::string Key(long i) { return "K" + std::to_string(i % kRows); }
std::string ReadText(long i) { return "B<p>BH,MC<p>BH='" + Key(i) + "'"; }

// Calls per second of `clients` threads together, each calling `once(i)` on its own session. The
// clock starts once every session is made, as pgbench's starts once its clients have connected.
template <class Session, class Once>
double ConcurrentRate(int clients, double seconds, Session makeSession, Once once) {
  std::atomic<long> total{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, done{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      auto session = makeSession();
      ++ready;
      long n = 0;
      while (!go) std::this_thread::yield();
      while (!done) once(*session, c * 7919 + n++);
      total += n;
    });
  while (ready < clients) std::this_thread::yield();
  auto start = std::chrono::steady_clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  done = true;
  for (auto& t : threads) t.join();
  return total / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double LoadAverage() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

void Row(const char* what, double figure, const char* unit) { std::printf("  %-52s %10.0f %s\n", what, figure, unit); }

void Goal(const char* what, double ratio, double goal) {
  bool met = ratio >= goal;
  std::printf("  %-52s %10.2f   goal >= %.2f  %s", what, ratio, goal, met ? "met" : "MISSED");
  if (!met) std::printf(" (short by %.0f %%)", (1 - ratio / goal) * 100);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = bench::SecondsArg(argc, argv);
  // Further arguments set the data server's threads per process and its processes.
  std::vector<std::string> serve;
  if (argc > 2) serve = {"--threads", argv[2]};
  if (argc > 3) serve.insert(serve.end(), {"--processes", argv[3]});
  bench::BenchDataServer b(serve);
  data::DataModule& dm = b.dm;
  dm.Create_Drop_Alter_Table("CREATE TABLE B(TORVANBH int IDENTITY(1,1), BH nvarchar(20), MC nvarchar(50))");
  dm.Create_Drop_Alter_Table("CREATE INDEX B_BH ON B(BH)");
  for (int i = 0; i < kRows; ++i)
    dm.Get_ExecSqlStringNoReturn("INSERT INTO B(BH,MC) VALUES ('" + Key(i) + "','name " + std::to_string(i) + "')");
  const int port = std::stoi(dm.SQLConnection1.param("Port"));

  std::size_t checksum = 0;
  auto ours64 = [&](double forSeconds) {
    return ConcurrentRate(
        kClients, forSeconds,
        [&] {
          auto s = std::make_unique<data::DataModule>(b.id);
          std::string why;
          s->ConnectDataBase(why, "127.0.0.1", std::to_string(port), 2);
          return s;
        },
        [](data::DataModule& s, long i) { s.Read_OneRecord(ReadText(i)); });
  };
  std::string pgError;
  bench::PgBench pg(pgError);
  const int pgSeconds = std::max(1, static_cast<int>(std::lround(seconds)));
  // The machine's load swings within seconds, so each of our figures is measured right beside
  // PostgreSQL's, in rounds; the ratios are the median of the rounds' own ratios.
  std::vector<double> remote1s, remote64s, pg1s, pg64s, ratio1, ratio64;
  // The runtime opens its pooled connections as calls first overlap; pgbench's clients connect
  // before its clock starts, so ours do too: a short untimed run opens them.
  ours64(0.3);
  for (int round = 0; round < kRounds; ++round) {
    remote1s.push_back(bench::Rate(seconds, [&](long i) { checksum += dm.Read_OneRecord(ReadText(i)).size(); }));
    auto p1 = pg.selectRate(1, pgSeconds);
    remote64s.push_back(ours64(seconds));
    auto p64 = pg.selectRate(kClients, pgSeconds);
    if (!p1 || !p64) continue;
    pg1s.push_back(*p1);
    pg64s.push_back(*p64);
    ratio1.push_back(remote1s.back() / *p1);
    ratio64.push_back(remote64s.back() / *p64);
  }
  const double remote1 = Median(remote1s), remote64 = Median(remote64s);
  std::optional<double> pg1, pg64;
  if (!pg1s.empty()) pg1 = Median(pg1s), pg64 = Median(pg64s);

  // The same read on the same file, straight through SQLite: prepare, step, join the fields.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((b.dir.path() / "TORVAN_bench.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open the database directly\n");
    return 1;
  }
  double direct = bench::Rate(seconds, [&](long i) {
    std::string sql = "SELECT BH,MC FROM B WHERE BH='" + Key(i) + "'";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out += "<p>";
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
    checksum += out.size();
  });
  sqlite3_close(db);

  // The floor carries the bytes of a real read each way.
  namespace wire = data::wire;
  auto callFrame = [&](long i) {
    return wire::encode(wire::Call{1, std::string(data::kMethodPrefix) + "EchoString",
                                   {wire::Value::int32(1), wire::Value::text(ReadText(i)), wire::Value::text(b.id.UserId),
                                    wire::Value::text(b.id.DataConnectString)}});
  };
  const std::string sample = callFrame(1);
  const std::size_t replyBytes = wire::encode(wire::Result{1, wire::Value::text("K1<p>name 1")}).size();
  double pingpong = bench::PingPongRate(seconds, sample.size(), replyBytes);
  double floor = 1 / (1 / pingpong + 1 / direct);

  // Busy-poll experiment: the same read by a raw client, sleeping at once or polling first.
  std::vector<std::string> frames;
  for (int i = 0; i < kRows; ++i) frames.push_back(callFrame(i));
  struct Spin {
    int micros;
    double rate, cpuPerCall;
  };
  std::vector<Spin> spins = {{0, 0, 0}, {20, 0, 0}, {50, 0, 0}, {200, 0, 0}};
  for (auto& s : spins) {
    bench::RawReader r(port, std::chrono::microseconds(s.micros));
    long calls = 0;
    double cpu0 = bench::ThreadCpuSeconds();
    s.rate = bench::Rate(seconds, [&](long i) {
      checksum += r.call(frames[static_cast<std::size_t>(i % kRows)]).size();
      ++calls;
    });
    s.cpuPerCall = (bench::ThreadCpuSeconds() - cpu0) / static_cast<double>(calls) * 1e6;
  }
  double raw64 = ConcurrentRate(
      kClients, seconds, [&] { return std::make_unique<bench::RawReader>(port, std::chrono::microseconds(0)); },
      [&](bench::RawReader& r, long i) { r.call(frames[static_cast<std::size_t>(i % kRows)]); });

  std::printf("record reads (EchoString code 1, one indexed row of %d) over loopback, %.0f s each,\n"
              "ours and PostgreSQL's in %d rounds side by side (medians; load average %.1f at the end)\n",
              kRows, seconds, kRounds, LoadAverage());
  for (std::size_t r = 0; r < pg1s.size(); ++r)
    std::printf("  round %zu: ours %.0f / %.0f, pgbench %.0f / %.0f (1 / 64 clients)\n", r + 1, remote1s[r],
                remote64s[r], pg1s[r], pg64s[r]);
  Row("our read, 1 client (runtime data client)", remote1, "calls/s");
  Row("our read, 64 clients together", remote64, "calls/s");
  if (pg1 && pg64) {
    Row("pgbench -S -M prepared, 1 client", *pg1, "tps");
    Row("pgbench -S -M prepared, 64 clients (-j 64)", *pg64, "tps");
  } else {
    std::printf("  pgbench: not measured (%s)\n", pgError.empty() ? "no tps in its output" : pgError.c_str());
  }
  Row("bare loopback ping-pong (same bytes each way)", pingpong, "round trips/s");
  Row("the same query on SQLite directly", direct, "queries/s");
  Row("floor: ping-pong plus direct query, one after the other", floor, "reads/s");
  std::printf("goals\n");
  if (pg1 && pg64) {
    Goal("our read / PostgreSQL, 1 client", Median(ratio1), 1.2);
    Goal("our read / PostgreSQL, 64 clients", Median(ratio64), 1.0);
  }
  Goal("our read / floor (within 1.25x of it)", remote1 / floor, 1 / 1.25);
  std::printf("busy-poll before sleeping on the reply (bench-only raw client, 1 client)\n");
  for (const auto& s : spins) {
    std::string what = s.micros ? "poll up to " + std::to_string(s.micros) + " us, then sleep" : "sleep at once";
    std::printf("  %-40s %10.0f calls/s  %6.1f us client CPU per call  (x%.2f)\n", what.c_str(), s.rate, s.cpuPerCall,
                s.rate / spins[0].rate);
  }
  Row("bench-only raw client, 64 clients together, sleep at once", raw64, "calls/s");
  std::printf("(checksum %zu)\n", checksum);
  return 0;
}
