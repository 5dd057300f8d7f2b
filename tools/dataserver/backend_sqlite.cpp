/*
 * Carries SQL texts, translated to SQLite's dialect, through one handle and turns what comes back
 * into a status, delimited text or a dataset. Single statements go through runOne, which finds or
 * prepares the statement, binds the values and hands it to the caller's lambda for stepping;
 * scripts go through forEachStatement, which compiles and runs one statement after another without
 * the cache. Both share the confinement's refusal text, cleared before work starts so that
 * errorText reports the current refusal and not an old one. SqliteBackend maps database names to
 * files and opens them.
 */
#include "dataserver/backend_sqlite.h"

#include <sqlite3.h>

#include "util/codec.h"
#include "util/text.h"

namespace torvan::dataserver {

namespace fs = std::filesystem;

namespace {

// Owns a prepared statement for one scope. Finalizing null does nothing, so setting `s` to null
// gives up ownership.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// Picks the field type from the declared column type by substring, so NVARCHAR(20) matches CHAR
// and gives Text with size 20. Without a declaration, as for COUNT(*), `sample` decides: the
// SQLite type of a value found in the column.
data::FieldType TypeFromDecl(const char* decl, int sample, int* size) {
  *size = 0;
  if (!decl || !*decl) {
    switch (sample) {
      case SQLITE_INTEGER: return data::FieldType::Integer;
      case SQLITE_FLOAT: return data::FieldType::Float;
      case SQLITE_BLOB: return data::FieldType::Blob;
      default: return data::FieldType::Text;
    }
  }
  std::string d = util::UpperCase(decl);
  auto has = [&](std::string_view w) { return d.find(w) != std::string::npos; };
  // The first number in the parentheses is kept as the size for text types only; DECIMAL(10,2)
  // yields 10 here and is set back to 0 below.
  if (auto open = d.find('('); open != std::string::npos) *size = util::StrToIntDef(d.substr(open + 1, d.find_first_of(",)", open) - open - 1), 0);
  if (has("CHAR") || has("TEXT") || has("CLOB") || has("UNIQUEIDENTIFIER")) return data::FieldType::Text;
  *size = 0;
  if (has("DATE") || has("TIME")) return data::FieldType::DateTime;
  if (has("INT") || has("BIT")) return data::FieldType::Integer;
  if (has("BLOB") || has("IMAGE") || has("BINARY")) return data::FieldType::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("MONEY") || has("DEC") || has("NUMERIC"))
    return data::FieldType::Float;
  return data::FieldType::Text;
}

// Runs a statement for its effect and drops its rows. The error text comes from a callback because
// it has to be read after the failing step.
util::Status StepToEnd(sqlite3_stmt* st, const std::function<std::string()>& error) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return util::Status::failure(error());
  return util::Status::success();
}

}  // namespace

fs::path DatabaseFile(const fs::path& dataDir, std::string_view database) {
  return dataDir / (std::string(database) + std::string(kDatabaseSuffix));
}

SqliteDatabase::SqliteDatabase(sqlite3* db, std::size_t statementCache)
    : db_(db), cache_(statementCache, [](sqlite3_stmt*& s) { sqlite3_finalize(s); }) {}

util::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Open(const fs::path& file, bool create,
                                                                   std::chrono::milliseconds busyTimeout,
                                                                   const std::atomic<bool>* interrupt,
                                                                   std::size_t statementCache) {
  using R = util::Result<std::unique_ptr<SqliteDatabase>>;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  // A failed open usually still leaves a handle, which holds the message and must be closed; it is
  // null only when memory ran out, and closing null does nothing.
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return R::failure("cannot open " + file.filename().string() + ": " + msg);
  }
  // From here the object owns the handle. It lives on the heap, so the address of its confinement,
  // registered below, stays the same when the pointer is moved.
  std::unique_ptr<SqliteDatabase> d(new SqliteDatabase(db, statementCache));
  sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  // SQLite calls this about every 10000 virtual machine instructions, and a nonzero return aborts
  // the statement. The flag is polled through a raw pointer, so it must outlive the handle; the
  // cast only fits the void* parameter, nothing writes to it.
  if (interrupt)
    sqlite3_progress_handler(
        db, 10000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(interrupt));
  d->confinement_.apply(db);
  return R(std::move(d));
}

SqliteDatabase::~SqliteDatabase() {
  // The kept statements belong to this handle, and SQLite puts off the real closing while any of
  // them is left.
  cache_.clear();
  sqlite3_close_v2(db_);
}

std::string SqliteDatabase::errorText() const {
  // A denied action gives only a general message in SQLite, so the recorded reason goes first.
  if (!confinement_.refusal().empty()) return "not authorized: " + confinement_.refusal();
  return sqlite3_errmsg(db_);
}

// Prepares the one statement of `sql` (*out stays null for blanks or comments only); a text
// holding a second statement is refused before anything runs.
util::Status SqliteDatabase::prepareOne(std::string_view sql, sqlite3_stmt** out) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  Stmt st;
  // Skips leading blanks, comments and lone semicolons, which compile to no statement, until one
  // compiles or the text ends.
  while (p < end && !st.s) {
    confinement_.clear();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st.s, &tail) != SQLITE_OK)
      return util::Status::failure(errorText());
    // Every round consumes text, so the loop always ends.
    if (!tail || tail <= p) return util::Status::failure("the SQL text could not be read to its end");
    p = tail;
  }
  // The rest may hold only text that compiles to nothing: "SELECT 1; -- done" passes, "SELECT 1;
  // SELECT 2" does not. An error in the rest counts as a second statement too.
  for (const char* rest = p; rest < end;) {
    Stmt more;
    const char* next = nullptr;
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &more.s, &next) != SQLITE_OK || more.s ||
        !next || next <= rest)
      return util::Status::failure(std::string(kOneStatement));
    rest = next;
  }
  confinement_.clear();
  *out = st.s;
  // Ownership passes to the caller; otherwise the destructor would finalize the statement just
  // handed out.
  st.s = nullptr;
  return util::Status::success();
}

// Runs every statement of a script in order until one fails.
template <class Each>
util::Status SqliteDatabase::forEachStatement(std::string_view sql, Each each) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    confinement_.clear();
    Stmt st;
    const char* tail = nullptr;
    // Compiled only after the statements before it have run, so an INSERT can name a table the
    // same script created. When one fails, the work of the earlier ones is not undone here.
    if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st.s, &tail) != SQLITE_OK)
      return util::Status::failure(errorText());
    if (!tail || tail <= p) return util::Status::failure("the SQL text could not be read to its end");
    p = tail;
    if (!st.s) continue;  // blanks, a comment or a lone ";"
    auto r = each(st.s);
    if (!r.ok()) return r;
  }
  return util::Status::success();
}

// Runs the one statement of `mssql` with its literals bound as parameters (when the cache is
// on), then `blobs`; the prepared statement is kept for the next call with the same text.
// SQLite stops reading a text at a zero byte, so such a text is refused rather than cut short.
template <class Each>
util::Status SqliteDatabase::runOne(std::string_view mssql, const std::vector<std::string_view>& blobs, bool& ran,
                                    Each each) {
  ran = false;
  if (mssql.find('\0') != std::string_view::npos) return util::Status::failure(std::string(kNulInSql));
  // The translated text is the cache key. With the literals taken out as values, texts that differ
  // only in those can share one prepared statement.
  Parameterized p = cache_.capacity() ? TranslateAndBind(mssql, Dialect::Sqlite)
                                      : Parameterized{TranslateSql(mssql, Dialect::Sqlite), {}};
  Stmt fresh;
  sqlite3_stmt* st = nullptr;
  // A cached statement stays the cache's property: `fresh` remains null and finalizes nothing.
  if (auto* cached = cache_.capacity() ? cache_.find(p.sql) : nullptr) {
    st = *cached;
  } else {
    auto prepared = prepareOne(p.sql, &fresh.s);
    if (!prepared.ok()) return prepared;
    st = fresh.s;
  }
  if (!st) return util::Status::success();
  ran = true;
  // A parameter marker the caller wrote into the text would shift the numbering or stay unbound as
  // NULL, so the count must match exactly.
  if (sqlite3_bind_parameter_count(st) != static_cast<int>(p.values.size() + blobs.size()))
    return util::Status::failure("the field lists must not contain parameters");
  int n = 0;
  for (const auto& v : p.values) {
    ++n;
    if (v.integer) sqlite3_bind_int64(st, n, util::StrToInt64Def(v.text, 0));
    else sqlite3_bind_text64(st, n, v.text.data(), v.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  // Numbering goes on after the literals: with two literals and one blob, the blob is parameter 3.
  for (const auto& b : blobs) sqlite3_bind_blob64(st, ++n, b.data(), b.size(), SQLITE_TRANSIENT);
  confinement_.clear();
  auto r = each(st);
  // Only after `each` has copied its rows and error text. The reset ends a read left unfinished by
  // a row limit, and clearing the bindings frees the copied values.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  // Kept even when the run failed, since the statement compiled and has been reset; the cache now
  // finalizes it.
  if (fresh.s && cache_.capacity()) {
    cache_.put(p.sql, fresh.s);
    fresh.s = nullptr;
  }
  return r;
}

util::Status SqliteDatabase::exec(std::string_view sql, Statements allowed) {
  auto step = [&](sqlite3_stmt* st) { return StepToEnd(st, [&] { return errorText(); }); };
  if (allowed == Statements::One) {
    bool ran;
    return runOne(sql, {}, ran, step);
  }
  // Scripts bypass runOne, so its zero byte check is repeated here.
  if (sql.find('\0') != std::string_view::npos) return util::Status::failure(std::string(kNulInSql));
  return forEachStatement(TranslateSql(sql, Dialect::Sqlite), step);
}

util::Result<std::string> SqliteDatabase::queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                                    BlobForm blobs) {
  std::string out;
  bool ran;
  auto st = runOne(sql, {}, ran, [&](sqlite3_stmt* stmt) {
    std::size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Counted after the step: a kept statement is prepared afresh there when its tables changed.
      int cols = sqlite3_column_count(stmt);
      if (cols == 0) continue;
      // With maxRows 2 the loop stops on the third step, leaving rc at SQLITE_ROW, which is why
      // the check below accepts it. Zero means no limit.
      if (maxRows && rows >= maxRows) break;
      if (rows) out += "\r\n";
      ++rows;
      for (int c = 0; c < cols; ++c) {
        if (c) out += ch;
        // Read before the value, as fetching a number as text may change the reported type. NULL
        // adds nothing, so 1, NULL, x with ";" gives "1;;x".
        int type = sqlite3_column_type(stmt, c);
        if (type == SQLITE_NULL) continue;
        if (type == SQLITE_BLOB) {
          auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          std::string_view bytes(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
          out += blobs == BlobForm::Base64 ? util::Base64EncodeBytes(bytes) : std::string(bytes);
        } else {
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          out.append(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
        }
      }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return util::Status::failure(errorText());
    return util::Status::success();
  });
  if (!st.ok()) return util::Result<std::string>::failure(st.error);
  return out;
}

util::Status SqliteDatabase::queryDataSet(std::string_view sql, data::Dataset& out) {
  bool ran;
  return runOne(sql, {}, ran, [&](sqlite3_stmt* stmt) {
    // Rows are collected first because an undeclared column takes its type from its first non-null
    // value; a failure midway also leaves `out` untouched.
    std::vector<data::Row> rows;
    int rc;
    int cols = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      cols = sqlite3_column_count(stmt);  // after the step, as above
      if (cols == 0) continue;
      data::Row row;
      row.reserve(static_cast<std::size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: row.push_back(data::CellValue::integer(sqlite3_column_int64(stmt, c))); break;
          case SQLITE_FLOAT: row.push_back(data::CellValue::real(sqlite3_column_double(stmt, c))); break;
          case SQLITE_BLOB: {
            auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            row.push_back(data::CellValue::blob(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)))));
            break;
          }
          case SQLITE_TEXT: {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.push_back(data::CellValue::text(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)))));
            break;
          }
          default: row.emplace_back(); break;
        }
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return util::Status::failure(errorText());
    // Asked again because a SELECT without rows never set it and still needs its fields; a
    // statement without result columns leaves `out` as it was.
    cols = sqlite3_column_count(stmt);
    if (cols == 0) return util::Status::success();
    std::vector<data::FieldDef> fields;
    for (int c = 0; c < cols; ++c) {
      data::FieldDef f;
      const char* name = sqlite3_column_name(stmt, c);
      f.name = UniqueFieldName(fields, name && *name ? name : "Column" + std::to_string(c + 1));
      int sample = SQLITE_NULL;
      for (const auto& r : rows) {
        const auto& v = r[static_cast<std::size_t>(c)];
        if (v.isNull()) continue;
        sample = v.isInteger() ? SQLITE_INTEGER : v.isReal() ? SQLITE_FLOAT : v.isBlob() ? SQLITE_BLOB : SQLITE_TEXT;
        break;
      }
      f.type = TypeFromDecl(sqlite3_column_decltype(stmt, c), sample, &f.size);
      fields.push_back(std::move(f));
    }
    out.defineFields(std::move(fields));
    for (auto& r : rows) out.appendRow(std::move(r));
    out.first();
    return util::Status::success();
  });
}

util::Status SqliteDatabase::execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) {
  bool ran;
  auto st = runOne(sql, blobs, ran, [&](sqlite3_stmt* stmt) { return StepToEnd(stmt, [&] { return errorText(); }); });
  // runOne reports success for blanks or comments, which would hide that the blobs were stored
  // nowhere.
  if (st.ok() && !ran) return util::Status::failure("empty statement");
  return st;
}

// ---------------------------------------------------------------------------------------------

util::Result<std::unique_ptr<Database>> SqliteBackend::open(std::string_view database) {
  using R = util::Result<std::unique_ptr<Database>>;
  fs::path file = DatabaseFile(options_.dataDir, database);
  if (!fs::exists(file)) return R::failure("Cannot open database \"" + std::string(database) + "\": it does not exist");
  auto db = SqliteDatabase::Open(file, false, options_.busyTimeout, options_.interrupt, options_.statementCache);
  if (!db) return R::failure(db.error());
  return R(std::unique_ptr<Database>(std::move(*db)));
}

util::Status SqliteBackend::create(std::string_view database) {
  // An existing file is opened as it is and counts as success. The handle closes on return.
  auto db = SqliteDatabase::Open(DatabaseFile(options_.dataDir, database), true, options_.busyTimeout);
  if (!db) return util::Status::failure(db.error());
  return util::Status::success();
}

}  // namespace torvan::dataserver
