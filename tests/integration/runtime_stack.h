#pragma once
// A data server, a directory and a runtime on free loopback ports, as a deployment has them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "unit/data/dataserver_fixture.h"
#include "unit/data/test_process.h"

namespace torvan::testing {

inline constexpr const char* kRuntimeBin = TORVAN_RUNTIME_BIN;
inline constexpr const char* kDirectoryBin = TORVAN_DIRECTORY_BIN;

struct DirectoryProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  explicit DirectoryProcess(const std::string& table, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{kDirectoryBin, "--listen", "127.0.0.1:0", "--table", table};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(argv);
    port = process->waitForPort();
    if (port <= 0) throw std::runtime_error("the directory did not start");
  }
};

inline std::string DirectoryEntry(const std::string& app, int dataServerPort,
                                  const std::string& password = "secret", int pageCacheMode = 2) {
  return "[" + app + "]\nDbHost=127.0.0.1\nDbPort=1433\nDataServerIP=127.0.0.1\nDataServerPort=" +
         std::to_string(dataServerPort) + "\nWebServerIP=127.0.0.1\nWebServerPort=8077\nDbPassword=" +
         password + "\nDbType=MSSQL\nPageCacheMode=" + std::to_string(pageCacheMode) + "\n";
}

// Runs one statement on the database of application `app` (user `app`, database "TORVAN_" + app)
// through the data server's own command line.
inline void ExecSql(const DataServerProcess& data, const std::string& sql,
                    const std::string& app = "demo") {
  auto r = RunProgram({kDataServerBin, "call", "--connect", "127.0.0.1:" + std::to_string(data.port),
                       "--user", app, "--conn",
                       DataServerProcess::ConnectString("secret", app, "TORVAN_" + app),
                       "ExecSqlStringNoReturn", sql, "<p>"});
  if (r.status != 0 || r.output.find("OK") == std::string::npos)
    throw std::runtime_error("statement failed: " + sql + "\n" + r.output);
}

inline std::string SqlQuote(const std::string& s) {
  std::string q = "N'";
  for (char c : s) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

// The system tables holding the frame and the pages.
inline void CreateSystemTables(const DataServerProcess& data, const std::string& frame,
                               const std::string& app = "demo") {
  ExecSql(data, "CREATE TABLE TORVAN_DudiviRevu_data (PageName nvarchar(100), PageMx ntext)", app);
  ExecSql(data, "CREATE TABLE TORVAN_Init_data (SZLX nvarchar(50), SZLR ntext)", app);
  ExecSql(data, "INSERT INTO TORVAN_Init_data (SZLX, SZLR) VALUES ('FRAME_CONFIG', " +
                    SqlQuote(frame) + ")", app);
}

inline void StorePage(const DataServerProcess& data, const std::string& name, const std::string& text,
                      const std::string& app = "demo") {
  ExecSql(data, "INSERT INTO TORVAN_DudiviRevu_data (PageName, PageMx) VALUES (" + SqlQuote(name) +
                    ", " + SqlQuote(text) + ")", app);
}

// The folders an installation gives an application (what /VYXCreateDir?ExecType=create makes):
// sessions start only for applications installed on the server.
inline void InstallApplication(const TempDir& root, const std::string& app) {
  for (const char* sub : {"Report", "UIPicture", "TEMP"})
    std::filesystem::create_directories(root.path() / "files" / "SRC" / app / sub);
}

struct RuntimeProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  // `config` holds the Config.ini lines beyond the port and listen address; `apps` are installed
  // before the start.
  RuntimeProcess(const TempDir& root, const std::string& config,
                 const std::vector<std::string>& apps = {"demo"}) {
    for (const auto& app : apps) InstallApplication(root, app);
    std::string ini = root.str() + "/Config.ini";
    WriteFile(ini, "MPort=0\r\nListen=127.0.0.1\r\nServerRoot=" + root.str() + "\r\n" + config);
    process = std::make_unique<ChildProcess>(
        std::vector<std::string>{kRuntimeBin, "--config", ini}, true);
    std::string line = process->waitForLine("listening on");
    auto colon = line.rfind(':');
    port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    if (port <= 0) throw std::runtime_error("the runtime did not start: " + process->drain(std::chrono::seconds(1)));
  }
};

// The application "demo" with `page` as its start page, served by a data server, a directory and
// a runtime whose Config.ini has `config` (CR LF lines) beyond the directory's address.
struct OnePageApplication {
  TempDir dir;
  DataServerProcess data;
  std::unique_ptr<DirectoryProcess> directory;
  std::unique_ptr<RuntimeProcess> runtime;
  explicit OnePageApplication(const std::string& page, const std::string& config = {}) {
    CreateSystemTables(data, "");
    StorePage(data, "MainPage", page);
    WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", data.port));
    directory = std::make_unique<DirectoryProcess>((dir.path() / "apps.ini").string());
    runtime = std::make_unique<RuntimeProcess>(
        dir, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory->port) + "\r\n" + config);
  }
};

}  // namespace torvan::testing
