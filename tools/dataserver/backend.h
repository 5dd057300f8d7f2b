#pragma once
// The database backends behind the remote methods, and the methods on top of them. One
// MethodHandler serves one client connection: it keeps that connection's open databases (one
// backend handle each), so connections never share a handle and no lock spans all calls.
// SQLite (backend_sqlite.h) is the embedded default; PostgreSQL (backend_postgres.h) is chosen
// by a setting.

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
#include "dataserver/credentials.h"
#include "dataserver/sql_translate.h"
#include "util/result.h"

namespace torvan::dataserver {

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

inline constexpr std::string_view kOneStatement =
    "only one statement is allowed here; the SQL text holds more than one";
inline constexpr std::string_view kNulInSql = "the SQL text contains a NUL (zero) byte, which is not allowed";

// One open database of one client connection. The SQL given is MSSQL as makers write it; each
// backend translates it to its dialect.
class Database {
 public:
  virtual ~Database() = default;

  enum class BlobForm { Raw, Base64 };
  // Runs the statements of the text; rows are discarded.
  virtual util::Status exec(std::string_view sql, Statements allowed) = 0;
  // The rows of one query, each row's fields joined by `ch`, rows joined by CR LF; at most
  // `maxRows` rows (0: all).
  virtual util::Result<std::string> queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                              BlobForm blobs) = 0;
  // The rows of one query, as a dataset.
  virtual util::Status queryDataSet(std::string_view sql, data::Dataset& out) = 0;
  // One statement with blobs bound to "?" placeholders in order.
  virtual util::Status execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) = 0;

  virtual Dialect dialect() const = 0;
  // Prepared-statement cache counters (hits, misses), for tests and benchmarks.
  virtual std::pair<std::size_t, std::size_t> cacheCounters() const = 0;
};

struct BackendOptions {
  std::string kind = "sqlite";  // "sqlite" or "postgresql"
  std::filesystem::path dataDir;
  std::chrono::milliseconds busyTimeout{5000};  // SQLite: waiting for another writer
  std::size_t maxOpenDatabases = 16;
  std::size_t statementCache = 64;  // prepared statements kept per open database; 0: none
  // PostgreSQL: the libpq connection string of the server (a secret: never logged), and a text
  // put before every database name (several data servers can share one server that way).
  std::string postgresConnection;
  std::string postgresPrefix;
  const std::atomic<bool>* interrupt = nullptr;  // set when the server stops
};

// Opens the databases of one kind.
class Backend {
 public:
  virtual ~Backend() = default;
  // Opens an existing database; the error is the reply text
  // ("Cannot open database \"DB\": it does not exist").
  virtual util::Result<std::unique_ptr<Database>> open(std::string_view database) = 0;
  // Creates the database when it does not exist yet.
  virtual util::Status create(std::string_view database) = 0;
};

// The backend the options name; an unknown kind or a missing setting is an error.
util::Result<std::unique_ptr<Backend>> MakeBackend(const BackendOptions& options);

// A dataset field name that does not repeat one of `fields` (a join may repeat names).
std::string UniqueFieldName(const std::vector<data::FieldDef>& fields, const std::string& name);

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
  std::unique_ptr<Backend> backend_;
  std::string backendError_;  // why there is no backend
  struct OpenDatabase {
    std::string name;
    std::unique_ptr<Database> db;
  };
  std::map<std::string, OpenDatabase> open_;  // by connection string
  std::string lastDatabase_;
  bool loggedIn_ = false;

  util::Result<Database*> database(std::string_view connectString);
};

}  // namespace torvan::dataserver
