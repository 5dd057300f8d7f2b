// torvan-dataserver: serves the remote data methods from SQLite or PostgreSQL databases, records accounts, and
// calls one method by hand.

#include <sqlite3.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/dataset.h"
#include "data/methods.h"
#include "data/remote_connection.h"
#include "dataserver/backend.h"
#include "dataserver/credentials.h"
#include "dataserver/operating.h"
#include "dataserver/server.h"
#include "dataserver/sqlite_mutex.h"
#include "dataserver/supervisor.h"
#include "dataserver/worker_share.h"
#include "net/listen.h"
#include "observability/operating_port.h"
#include "util/codec.h"
#include "util/log.h"
#include "util/text.h"
#include "util/text_list.h"

namespace fs = std::filesystem;
using namespace torvan;

namespace {

// The defaults stated here are repeated as numbers in Serve and must be changed in both places;
// 67108864, for example, is 64 * 1024 * 1024 there.
constexpr const char* kHelp = R"(usage:
  torvan-dataserver serve --listen HOST:PORT --data DIR [options]
      Serve the remote data methods. DIR holds one SQLite file per database (NAME.sqlite3)
      and the accounts file credentials.txt. PORT 0 picks a free port (the log line
      "listening" shows it). Stops cleanly on SIGTERM or SIGINT.
      options:
        --config FILE          read settings from FILE (name=value lines, see docs/dataserver.md);
                               options on the command line win
        --max-frame BYTES      largest frame accepted or sent (default 67108864)
        --idle-timeout SEC     close a connection idle this long between calls (default 600)
        --frame-timeout SEC    time allowed to finish receiving or sending a frame (default 30)
        --busy-timeout MS      SQLite busy time-out (default 5000)
        --max-connections N    connections served at once by all processes, logged in or not
                               (default 256)
        --login-timeout SEC    close a connection that has not logged in this long after it
                               was accepted (default 10)
        --login-max-frame BYTES  largest frame before the login (default 65536)
        --login-buffer BYTES   bytes of larger frames that connections not yet logged in may
                               hold together (default 67108864)
        --statement-cache N    prepared statements kept per connection and database (default 64)
        --backend NAME         sqlite (default) or postgresql; PostgreSQL also needs the setting
                               PostgresConnection=LIBPQ-CONNECTION-STRING in the --config file
        --processes N          worker processes that share the listening port (default 1; 0: 1 below
                               8 processor cores, else half the cores, at most 16); more than one
                               lets many readers of one database go on at once
        --threads N            threads per process that serve the connections and run their calls
                               (default 0: one per processor core with one process, else the
                               cores shared among the processes, at least 2 each)
        --verbose              log every call (method, database, duration)
        --metrics-listen HOST:PORT  serve /metrics and /healthz there (default: off; keep it
                               on loopback)

  torvan-dataserver adduser --data DIR [--config FILE] [--backend NAME] DATABASE USER PASSWORD
      Create the database (DIR/DATABASE.sqlite3, or on PostgreSQL) if needed and record USER's password as a
      salted hash. PASSWORD "-" reads the password from the first line of standard input.

  torvan-dataserver call --connect HOST:PORT --user USERNAME --conn 'DATACONNECTSTRING' METHOD ARG...
      Call one remote method and print its reply. METHOD is a name of the catalogue with or
      without "TServerMethods1."; ARG... are its parameters in order, leaving out Username and
      DataConnectString, which come from --user and --conn. Integer parameters take decimal
      text, Boolean ones true/false, blob parameters @FILE (the file's bytes) or a literal text.
      Blob replies print as Base64, datasets as a table.
      options: --timeout SEC (default 60)

  torvan-dataserver methods      list the methods and their parameters
  torvan-dataserver --help       this text
)";

// Status 2 stands for a wrong command line or unusable settings; other failures return 1.
int Usage(const std::string& msg) {
  std::cerr << "torvan-dataserver: " << msg << "\n\n" << kHelp;
  return 2;
}

// What ParseArgs found after the command word. Option names stand without their dashes, and a
// repeated option keeps its last value.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool verbose = false;
};

// Options take one value each ("--name value" or "--name=value"), except the flags.
bool ParseArgs(int argc, char** argv, int from, Args& out, std::string& error) {
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    // Each option test also asks for an empty positional list: after the first positional argument
    // everything is taken as it stands, so a password or method parameter may begin with two
    // dashes.
    if (a == "--verbose" && out.positional.empty()) {
      out.verbose = true;
    } else if ((a == "--help" || a == "-h") && out.positional.empty()) {
      out.options["help"] = "1";
    } else if (a.rfind("--", 0) == 0 && out.positional.empty()) {
      std::string name = a.substr(2), value;
      // Cut at the first '=', so the value may contain more of them: --data=/a=b gives the name
      // data and the value /a=b.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = "option --" + name + " needs a value";
        return false;
      }
      out.options[name] = value;
    } else {
      out.positional.push_back(a);
    }
  }
  return true;
}

// The last colon separates the port, so an IPv6 address can be given in brackets, which are then
// removed: [::1]:9100 gives host ::1 and port 9100. An empty host or port is refused, as in
// ":9100" or "localhost:".
bool SplitHostPort(const std::string& s, std::string& host, std::string& port) {
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return util::TryStrToInt(port).has_value();
}

// Each line is flushed on its own, because standard output into a pipe or file is otherwise
// buffered in blocks, and a process waiting for a log line would not see it in time.
void LogToStdout() {
  util::SetLogSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
}

// The settings of --config FILE (names in lower case); false when the file cannot be read.
bool ReadSettings(Args& args, std::map<std::string, std::string>& settings) {
  if (!args.options.count("config")) return true;
  std::ifstream in(args.options["config"]);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  util::TextList list(ss.str());
  for (std::size_t i = 0; i < list.count(); ++i) {
    std::string line = util::Trim(list[i]);
    // Section headings in brackets are skipped like comments, so a name means the same in
    // whichever section it stands.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    std::string key = util::LowerCase(util::Trim(list.name(i)));
    // The first of several equal names wins here, unlike on the command line, where the last one
    // does.
    if (!settings.count(key)) settings[key] = util::Trim(list.valueFromIndex(i));
  }
  return true;
}

// The backend settings: its kind (--backend or Backend=), and for PostgreSQL the connection
// string, from the settings file only so that it never shows in the process list.
void BackendSettings(Args& args, std::map<std::string, std::string>& settings, dataserver::BackendOptions& b) {
  // The command line goes before the settings file. The two PostgreSQL values have no option to
  // match, and a missing one becomes an empty string.
  b.kind = args.options.count("backend") ? args.options["backend"] : settings.count("backend") ? settings["backend"] : "sqlite";
  b.postgresConnection = settings["postgresconnection"];
  b.postgresPrefix = settings["postgresdatabaseprefix"];
}

int ListenFailed(const std::string& error) {
  std::cerr << "torvan-dataserver: " << error << "\n";
  util::Logger("dataserver").error("listen.failed", {{"error", error}});
  return 1;
}

// One of the supervisor's workers: it accepts on the supervisor's socket, counts its connections
// in the shared memory and leaves its figures there.
int ServeAsWorker(Args& args, dataserver::ServerOptions& o, unsigned cores, bool figuresWanted) {
  // Started through /proc/self/exe, the worker would show as "exe" in ps and top.
  ::prctl(PR_SET_NAME, "torvan-dataserv");
  // A value that is absent or no number becomes -1. As a worker index that turns into the largest
  // std::size_t, which the range check below refuses.
  auto fd = [&](const char* name) { return static_cast<int>(util::TryStrToInt(args.options[name]).value_or(-1)); };
  auto share = dataserver::WorkerShare::Attach(fd(dataserver::kWorkerSharedFd));
  if (!share) return ListenFailed(share.error());
  dataserver::WorkerRole role{fd(dataserver::kWorkerListenFd), static_cast<std::size_t>(fd(dataserver::kWorkerIndex)),
                              &*share};
  if (role.index >= share->workers()) return ListenFailed("worker index out of range");
  if (!o.threads) o.threads = dataserver::AutoThreads(cores, share->workers());
  // Declared after share so that it is destroyed first: the role it adopts points at share.
  dataserver::DataServer server(o);
  if (auto st = server.adopt(role); !st) return ListenFailed(st.error);
  // The figures are written for the supervisor's /metrics only; without it nobody reads them.
  std::optional<dataserver::FiguresPublisher> figures;
  // Started before run, which returns only when the server is done; being declared last, it is
  // also destroyed first.
  if (figuresWanted) figures.emplace(*share, role.index);
  server.run();
  return 0;
}

// Binds the port before any worker is started, so a port in use is reported once, from here. The
// acceptor belongs to this function and keeps the socket open until Supervise returns; the
// io_context is needed only to construct it and is not run here.
int ServeSupervised(const dataserver::ServerOptions& o, const std::string& metricsListen, std::size_t processes,
                    const std::vector<std::string>& serveArgs, unsigned cores) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io);
  if (auto st = net::Listen(acceptor, o.host, o.port); !st) return ListenFailed(st.error);
  dataserver::SupervisorOptions so;
  so.processes = processes;
  so.threads = o.threads ? o.threads : dataserver::AutoThreads(cores, processes);
  so.dataDir = o.backend.dataDir;
  so.metricsListen = metricsListen;
  // The arguments as typed after the command word: a worker also starts in Serve and needs them to
  // arrive at the same options.
  so.serveArgs = serveArgs;
  return dataserver::Supervise(so, acceptor.native_handle(), net::LocalAddress(acceptor));
}

// Turns options and settings into ServerOptions, refuses bad ones, then sets up SQLite for the
// whole process and goes one of three ways: as a worker, as the supervisor of several workers, or
// as a single server. The checks come before the split, so the supervisor stops on a bad value
// before it starts anything.
int Serve(Args& args, const std::vector<std::string>& serveArgs) {
  std::map<std::string, std::string> settings;
  if (!ReadSettings(args, settings)) return Usage("cannot read config file " + args.options["config"]);
  auto get = [&](const std::string& opt, const std::string& key, const std::string& def) {
    if (args.options.count(opt)) return args.options[opt];
    if (settings.count(key)) return settings[key];
    return def;
  };
  dataserver::ServerOptions o;
  std::string listen = get("listen", "listen", "127.0.0.1:9100");
  if (!SplitHostPort(listen, o.host, o.port)) return Usage("--listen needs HOST:PORT, got '" + listen + "'");
  std::string data = get("data", "data", "");
  if (data.empty()) return Usage("serve needs --data DIR");
  // Unlike adduser, serve does not create the folder, so a mistyped path is not taken for an empty
  // data folder.
  if (!fs::is_directory(data)) {
    std::cerr << "torvan-dataserver: data folder " << data << " does not exist\n";
    return 1;
  }
  o.backend.dataDir = data;
  // num remembers only the first negative value, and Serve refuses it after all are read. Until
  // then the casts to std::size_t may have turned -1 into a huge number, so the numbers in o must
  // not be used above that check.
  std::string negative;
  auto num = [&](const std::string& opt, const std::string& key, long long def) {
    long long v = util::StrToInt64Def(get(opt, key, std::to_string(def)), def);
    if (v < 0 && negative.empty()) negative = "--" + opt + " must not be negative";
    return v;
  };
  o.maxFrame = static_cast<std::size_t>(num("max-frame", "maxframe", 64ll * 1024 * 1024));
  o.idleTimeout = std::chrono::seconds(num("idle-timeout", "idletimeout", 600));
  o.frameTimeout = std::chrono::seconds(num("frame-timeout", "frametimeout", 30));
  o.backend.busyTimeout = std::chrono::milliseconds(num("busy-timeout", "busytimeout", 5000));
  o.maxConnections = static_cast<std::size_t>(num("max-connections", "maxconnections", 256));
  o.loginTimeout = std::chrono::seconds(num("login-timeout", "logintimeout", 10));
  o.loginMaxFrame = static_cast<std::size_t>(num("login-max-frame", "loginmaxframe", 64ll * 1024));
  o.loginBuffer = static_cast<std::size_t>(num("login-buffer", "loginbuffer", 64ll * 1024 * 1024));
  o.backend.statementCache = static_cast<std::size_t>(num("statement-cache", "statementcache", 64));
  o.threads = static_cast<std::size_t>(num("threads", "threads", 0));
  // One process unless asked: several are for many concurrent readers and are chosen on purpose.
  const auto processes = static_cast<std::size_t>(num("processes", "processes", 1));
  if (!negative.empty()) return Usage(negative);
  BackendSettings(args, settings, o.backend);
  // Built only to test the settings and dropped at once, so that an unusable one ends the program
  // here, before a port is bound.
  if (auto backend = dataserver::MakeBackend(o.backend); !backend) return Usage(backend.error());
  if (args.verbose || util::SameText(get("", "verbose", "0"), "1")) util::SetLogLevel(util::LogLevel::Debug);

  // Each SQLite handle is used by the one worker thread of its connection: the engine needs no
  // mutex per handle, and no global one for counting memory, which every allocation would take.
  sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // Every read of a WAL file takes its shared index's lock twice: waiters spin briefly before sleeping.
  dataserver::UseSpinningSqliteMutexes();
  const unsigned cores = std::thread::hardware_concurrency();
  const std::string metricsListen = get("metrics-listen", "metricslisten", "");
  // Tested before the process count: a worker that was given --processes 4 would otherwise become
  // a supervisor itself and start four more.
  if (args.options.count(dataserver::kWorkerIndex)) return ServeAsWorker(args, o, cores, !metricsListen.empty());
  // 0 asks for a count suited to the cores; if that comes to 1, the single-process path below is
  // taken.
  if (const std::size_t n = processes ? processes : dataserver::AutoProcesses(cores); n > 1)
    return ServeSupervised(o, metricsListen, n, serveArgs, cores);

  dataserver::DataServer server(o);
  auto st = server.listen();
  if (!st.ok()) return ListenFailed(st.error);
  std::string metricsError;
  auto metrics = observability::StartOperatingPort(
      metricsListen, [data] { return dataserver::DataServerHealth(data); }, metricsError);
  if (!metricsError.empty()) {
    std::cerr << "torvan-dataserver: " << metricsError << "\n";
    return 1;
  }
  server.run();
  return 0;
}

// Order matters: the database name is checked before a database is made from it, and the account
// is recorded only once the database exists, so a failed create leaves no account behind.
int AddUser(Args& args) {
  if (!args.options.count("data")) return Usage("adduser needs --data DIR");
  if (args.positional.size() != 3) return Usage("adduser needs DATABASE USER PASSWORD");
  fs::path dir = args.options["data"];
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string database = args.positional[0], user = args.positional[1], password = args.positional[2];
  // Reading from standard input keeps the password out of the process list and the shell history.
  // A trailing carriage return is dropped, since input with Windows line ends would otherwise make
  // it part of the password.
  if (password == "-") {
    if (!std::getline(std::cin, password)) return Usage("no password on standard input");
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  if (!dataserver::CredentialStore::ValidName(database))
    return Usage("invalid database name '" + database + "' (letters, digits, _ - . only)");
  std::map<std::string, std::string> settings;
  if (!ReadSettings(args, settings)) return Usage("cannot read config file " + args.options["config"]);
  dataserver::BackendOptions options;
  options.dataDir = dir;
  BackendSettings(args, settings, options);
  auto backend = dataserver::MakeBackend(options);
  if (!backend) return Usage(backend.error());
  if (auto made = (*backend)->create(database); !made.ok()) {
    std::cerr << "torvan-dataserver: " << made.error << "\n";
    return 1;
  }
  dataserver::CredentialStore store(dir);
  auto st = store.add(database, user, password);
  if (!st.ok()) {
    std::cerr << "torvan-dataserver: " << st.error << "\n";
    return 1;
  }
  std::cout << "database " << database << ": account " << user << " recorded\n";
  return 0;
}

// ok tells whether the file could be opened and is settled before reading, so an empty file counts
// as read and gives an empty string.
std::string ReadFileBytes(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Prints a header of name, type and, where it is not zero, size, then one line per record by
// moving the dataset's cursor from first to eof, and last the row count.
void PrintDataSet(const std::string& stream) {
  data::Dataset ds("reply");
  ds.load(stream);
  std::vector<std::string> header;
  for (const auto& f : ds.fields()) {
    std::string h = f.name + " (" + std::string(data::FieldTypeName(f.type));
    if (f.size) h += " " + std::to_string(f.size);
    header.push_back(h + ")");
  }
  std::string line;
  for (std::size_t i = 0; i < header.size(); ++i) line += (i ? " | " : "") + header[i];
  std::cout << line << "\n";
  for (ds.first(); !ds.eof(); ds.next()) {
    line.clear();
    for (std::size_t i = 0; i < ds.fieldCount(); ++i) {
      const auto& v = ds.value(i);
      // Null is tested first, so it prints as NULL and stays distinct from an empty text. Blobs
      // are encoded because raw bytes could upset the terminal or break the line.
      std::string cell = v.isNull() ? "NULL" : v.isBlob() ? "base64:" + util::Base64EncodeBytes(v.blobBytes()) : v.asText();
      line += (i ? " | " : "") + cell;
    }
    std::cout << line << "\n";
  }
  std::cout << "(" << ds.recordCount() << " rows)\n";
}

int Call(Args& args) {
  std::string host, port;
  if (!args.options.count("connect") || !SplitHostPort(args.options["connect"], host, port))
    return Usage("call needs --connect HOST:PORT");
  if (args.positional.empty()) return Usage("call needs a METHOD");
  const data::MethodSpec* m = data::FindMethod(args.positional[0]);
  if (!m) return Usage("unknown method " + args.positional[0] + " (see: torvan-dataserver methods)");
  std::vector<data::wire::Value> params;
  std::size_t next = 1;
  for (const auto& p : m->params) {
    // The identity parameters use up no argument. For a method with Username, DataConnectString
    // and then one integer, the arguments "METHOD 5" give three parameters, the last of them 5.
    if (data::IsIdentityParam(p.name)) {
      params.push_back(data::wire::Value::text(
          p.name == "DataConnectString" ? args.options["conn"] : args.options["user"]));
      continue;
    }
    if (next >= args.positional.size()) return Usage(std::string(m->name) + " needs parameter " + std::string(p.name));
    const std::string& a = args.positional[next++];
    switch (p.type) {
      case data::wire::Tag::Int32: {
        auto v = util::TryStrToInt(a);
        if (!v) return Usage(std::string(p.name) + " must be an integer");
        params.push_back(data::wire::Value::int32(static_cast<std::int32_t>(*v)));
        break;
      }
      // "true" and "1" give true, any other text false.
      case data::wire::Tag::Bool: params.push_back(data::wire::Value::boolean(util::SameText(a, "true") || a == "1")); break;
      case data::wire::Tag::Blob: {
        // A leading @ names a file, so literal text cannot itself begin with @.
        if (a.rfind("@", 0) == 0) {
          bool ok = false;
          std::string bytes = ReadFileBytes(a.substr(1), ok);
          if (!ok) return Usage("cannot read " + a.substr(1));
          params.push_back(data::wire::Value::blob(std::move(bytes)));
        } else {
          params.push_back(data::wire::Value::blob(a));
        }
        break;
      }
      default: params.push_back(data::wire::Value::text(a)); break;
    }
  }
  // Left-over arguments are refused before connecting, so a value split by missing quotes does not
  // reach the server as a shortened one.
  if (next < args.positional.size()) return Usage("too many parameters for " + std::string(m->name));
  data::RemoteConnection c;
  c.setParam("CommunicationProtocol", "tcp/ip");
  c.setParam("HostName", host);
  c.setParam("Port", port);
  data::RemoteTimeouts t;
  t.call = std::chrono::seconds(util::StrToInt64Def(args.options["timeout"], 60));
  c.setTimeouts(t);
  try {
    // The name comes from the catalogue entry, so it is the same whether the user typed the prefix
    // or not. An exception from the call, or from printing its reply, becomes a message and status
    // 1.
    auto v = c.call(std::string(data::kMethodPrefix) + std::string(m->name), std::move(params));
    if (v.tag() == data::wire::Tag::Blob) {
      // Both kinds of reply carry the blob tag, so only the method name tells a dataset stream
      // from plain bytes. An empty stream has no field list to load and is reported as such.
      if (m->name == "ReturnDataSet") {
        if (v.bytes().empty()) std::cout << "(empty stream)\n";
        else PrintDataSet(v.bytes());
      } else {
        std::cout << util::Base64EncodeBytes(v.bytes()) << "\n";
      }
    } else if (!v.isNull()) {
      // A null reply prints nothing and still ends with status 0.
      std::cout << v.asText() << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "torvan-dataserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Types other than integer, Boolean and blob print as a bare name; Call passes those as text.
int ListMethods() {
  for (const auto& m : data::Methods()) {
    std::cout << data::kMethodPrefix << m.name << "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      auto t = m.params[i].type;
      std::cout << (i ? ", " : "") << m.params[i].name
                << (t == data::wire::Tag::Int32 ? ": integer" : t == data::wire::Tag::Bool ? ": Boolean"
                                                  : t == data::wire::Tag::Blob ? ": blob" : "");
    }
    std::cout << ")" << (m.calledByRuntime ? "" : "  [not served]") << "\n";
  }
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) return Usage("a command is needed");
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kHelp;
    return 0;
  }
  LogToStdout();
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, 2, args, error)) return Usage(error);
  // Help after a command word wins over running it, so "serve --help" starts nothing.
  if (args.options.count("help")) {
    std::cout << kHelp;
    return 0;
  }
  // serve alone gets the raw arguments as well, from argv[2] on, to hand to its workers.
  if (cmd == "serve") return Serve(args, std::vector<std::string>(argv + 2, argv + argc));
  if (cmd == "adduser") return AddUser(args);
  if (cmd == "call") return Call(args);
  if (cmd == "methods") return ListMethods();
  return Usage("unknown command '" + cmd + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever goes wrong ends the program with a message and status 1, never with an abort.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "torvan-dataserver: " << e.what() << "\n";
    return 1;
  }
}
