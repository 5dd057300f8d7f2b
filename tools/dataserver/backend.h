#pragma once
// The SQLite backend and the remote methods on top of it. One MethodHandler serves one client
// connection: it keeps that connection's open databases (one SQLite handle each, WAL mode, busy
// time-out), so connections never share a handle and no lock spans all calls.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"
#include "data/wire.h"
#include "dataserver/confinement.h"
#include "dataserver/credentials.h"
#include "util/result.h"

struct sqlite3;

namespace torvan::dataserver {

inline constexpr std::string_view kDatabaseSuffix = ".sqlite3";

// What a DataConnectString names: the database and the account to check.
struct ConnectTarget {
  std::string database;
  std::string user;  // empty in the ACCESS form, which carries no user
  std::string password;
};
util::Result<ConnectTarget> ParseConnectString(std::string_view connectString);

// How many statements an SQL text may hold: reads and record operations are one statement;
// scripts may run several.
enum class Statements { One, Many };

// An open SQLite database, confined to its own file (confinement.h).
class Database {
 public:
  // Opens an existing database file (create: make it when missing). A running statement stops
  // with an error once `interrupt` (if given) becomes true.
  static util::Result<std::unique_ptr<Database>> Open(const std::filesystem::path& file, bool create,
                                                      std::chrono::milliseconds busyTimeout,
                                                      const std::atomic<bool>* interrupt = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  // Runs the statements of the text (after translation); rows are discarded.
  util::Status exec(std::string_view sql, Statements allowed);

  enum class BlobForm { Raw, Base64 };
  // The rows of one query, each row's fields joined by `ch`, rows joined by CR LF; at most
  // `maxRows` rows (0: all).
  util::Result<std::string> queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                      BlobForm blobs);
  // The rows of one query, as a dataset.
  util::Status queryDataSet(std::string_view sql, data::Dataset& out);
  // One statement with blobs bound to "?" placeholders in order.
  util::Status execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  template <class Each>
  util::Status forEachStatement(std::string_view sql, Statements allowed, Each each);
  std::string errorText() const;

  sqlite3* db_;
  Confinement confinement_;
};

struct BackendOptions {
  std::filesystem::path dataDir;
  std::chrono::milliseconds busyTimeout{5000};
  std::size_t maxOpenDatabases = 16;
  const std::atomic<bool>* interrupt = nullptr;  // set when the server stops
};

// Answers calls of the remote methods for one client connection.
class MethodHandler {
 public:
  MethodHandler(const BackendOptions& options, CredentialStore& credentials);
  ~MethodHandler();

  // The reply to one call: a Result (including the error texts that methods return as their
  // result) or an Error for calls that are not well-formed or cannot be answered.
  data::wire::Message handle(const data::wire::Call& call);

  // Database named by the last call, for the log (never the connection string).
  const std::string& lastDatabase() const { return lastDatabase_; }
  // True once a call has named an account whose password matched: the connection has logged in.
  bool loggedIn() const { return loggedIn_; }

 private:
  const BackendOptions& options_;
  CredentialStore& credentials_;
  struct OpenDatabase {
    std::string name;
    std::unique_ptr<Database> db;
  };
  std::map<std::string, OpenDatabase> open_;  // by connection string
  std::string lastDatabase_;
  bool loggedIn_ = false;

  util::Result<Database*> database(std::string_view connectString);
};

std::filesystem::path DatabaseFile(const std::filesystem::path& dataDir, std::string_view database);

}  // namespace torvan::dataserver
