/*
 * Declares the SQLite implementations of Database and Backend. SqliteBackend::open hands out a
 * SqliteDatabase as a plain Database, which owns its handle, its confinement rules and its
 * statement cache until it is destroyed.
 */
#pragma once
// The embedded backend: one SQLite file per database (DIR/NAME.sqlite3), WAL journal, busy
// time-out, confined to its own file (confinement.h), prepared statements cached per handle.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include "dataserver/backend.h"
#include "dataserver/confinement.h"
#include "dataserver/statement_cache.h"

// Declared here so that includers do not need sqlite3.h.
struct sqlite3;
struct sqlite3_stmt;

namespace torvan::dataserver {

inline constexpr std::string_view kDatabaseSuffix = ".sqlite3";
std::filesystem::path DatabaseFile(const std::filesystem::path& dataDir, std::string_view database);

// Handles are opened without SQLite's own mutex, so an object may be used by only one thread at a
// time.
class SqliteDatabase final : public Database {
 public:
  // Opens a database file (create: make it when missing). A running statement stops with an
  // error once `interrupt` (if given) becomes true.
  static util::Result<std::unique_ptr<SqliteDatabase>> Open(const std::filesystem::path& file, bool create,
                                                            std::chrono::milliseconds busyTimeout,
                                                            const std::atomic<bool>* interrupt = nullptr,
                                                            std::size_t statementCache = 0);
  ~SqliteDatabase() override;

  // Lent, not given: the destructor closes it.
  sqlite3* handle() const { return db_; }

  util::Status exec(std::string_view sql, Statements allowed) override;
  util::Result<std::string> queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                      BlobForm blobs) override;
  util::Status queryDataSet(std::string_view sql, data::Dataset& out) override;
  util::Status execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) override;
  Dialect dialect() const override { return Dialect::Sqlite; }
  std::pair<std::size_t, std::size_t> cacheCounters() const override { return {cache_.hits(), cache_.misses()}; }

 private:
  // Private because Open has to set the time-out, journal and confinement before anyone uses the
  // handle.
  SqliteDatabase(sqlite3* db, std::size_t statementCache);
  template <class Each>
  util::Status forEachStatement(std::string_view sql, Each each);
  // `ran` tells an empty text from a statement that ran, as both return success. `each` steps the
  // statement and must not finalize it.
  template <class Each>
  util::Status runOne(std::string_view mssql, const std::vector<std::string_view>& blobs, bool& ran, Each each);
  util::Status prepareOne(std::string_view sql, sqlite3_stmt** out);
  std::string errorText() const;

  sqlite3* db_;
  // SQLite holds a pointer to this member as the authorizer's argument, so the object must stay
  // where it was built while the handle is open.
  Confinement confinement_;
  StatementCache<sqlite3_stmt*> cache_;
};

class SqliteBackend final : public Backend {
 public:
  explicit SqliteBackend(const BackendOptions& options) : options_(options) {}
  util::Result<std::unique_ptr<Database>> open(std::string_view database) override;
  util::Status create(std::string_view database) override;

 private:
  // Kept by reference: the options must outlive the backend.
  const BackendOptions& options_;
};

}  // namespace torvan::dataserver
