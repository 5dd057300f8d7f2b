#pragma once
// The PostgreSQL backend (libpq): each database of the data server is a PostgreSQL database of
// the same name (after an optional prefix) on the server the connection string names, with its
// own connection per client connection. Text columns use a case-insensitive collation, as
// MSSQL's default one is; prepared statements are cached per connection.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "dataserver/backend.h"
#include "dataserver/statement_cache.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace torvan::dataserver {

class PostgresDatabase final : public Database {
 public:
  // A running statement is cancelled once `interrupt` (if given) becomes true.
  PostgresDatabase(PGconn* conn, std::size_t statementCache, const std::atomic<bool>* interrupt);
  ~PostgresDatabase() override;

  util::Status exec(std::string_view sql, Statements allowed) override;
  util::Result<std::string> queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                      BlobForm blobs) override;
  util::Status queryDataSet(std::string_view sql, data::Dataset& out) override;
  util::Status execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) override;
  Dialect dialect() const override { return Dialect::Postgres; }
  std::pair<std::size_t, std::size_t> cacheCounters() const override { return {cache_.hits(), cache_.misses()}; }

 private:
  struct ResultDeleter {
    void operator()(PGresult* r) const;
  };
  using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;
  // Runs the one statement of `mssql`; a null result for a text without a statement.
  util::Result<ResultPtr> runOne(std::string_view mssql, const std::vector<std::string_view>& blobs);
  // The result of the query just sent (sent: the send worked), cancelling it on the interrupt.
  ResultPtr reply(bool sent);

  // After a CREATE or ALTER TABLE: the spelling of each column whose name PostgreSQL folded to
  // lower case, kept as the column's comment in the catalogue.
  void keepSpellings(const std::string& statement);
  // The spelling a result column was created with, when it is a table's column and has one.
  std::optional<std::string> createdName(const PGresult* res, int col);

  PGconn* conn_;
  const std::atomic<bool>* interrupt_;
  StatementCache<std::string> cache_;  // statement names by SQL text
  std::size_t nextName_ = 0;
  std::unordered_map<unsigned, std::unordered_map<int, std::string>> spellings_;  // by table, column number
};

class PostgresBackend final : public Backend {
 public:
  explicit PostgresBackend(const BackendOptions& options) : options_(options) {}
  util::Result<std::unique_ptr<Database>> open(std::string_view database) override;
  util::Status create(std::string_view database) override;

 private:
  const BackendOptions& options_;
  // Connects to `database` (empty: the one the connection string names).
  util::Result<PGconn*> connect(const std::string& database) const;
};

}  // namespace torvan::dataserver
