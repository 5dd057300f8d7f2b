#include "dataserver/backend.h"

#include <sqlite3.h>

#include <algorithm>

#include "data/methods.h"
#include "dataserver/sql_translate.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::dataserver {

namespace fs = std::filesystem;
using data::wire::Call;
using data::wire::Error;
using data::wire::Message;
using data::wire::Result;
using data::wire::Tag;
using data::wire::Value;

namespace {
constexpr std::string_view kSep = "<p>";
constexpr std::string_view kOk = "OK";

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

constexpr std::string_view kOneStatement = "only one statement is allowed here; the SQL text holds more than one";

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

}  // namespace

fs::path DatabaseFile(const fs::path& dataDir, std::string_view database) {
  return dataDir / (std::string(database) + std::string(kDatabaseSuffix));
}

util::Result<ConnectTarget> ParseConnectString(std::string_view cs) {
  ConnectTarget t;
  std::string catalog, source;
  std::size_t start = 0;
  while (start <= cs.size()) {
    std::size_t semi = cs.find(';', start);
    if (semi == std::string_view::npos) semi = cs.size();
    std::string_view item = cs.substr(start, semi - start);
    start = semi + 1;
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = util::Trim(item.substr(0, eq));
    std::string value = util::Trim(item.substr(eq + 1));
    if (util::SameText(name, "Initial Catalog") || util::SameText(name, "Database")) catalog = value;
    else if (util::SameText(name, "Data Source")) source = value;
    else if (util::SameText(name, "User ID") || util::SameText(name, "UID") || util::SameText(name, "User"))
      t.user = value;
    else if (util::SameText(name, "Password") || util::SameText(name, "PWD")) t.password = value;
  }
  // The MSSQL form names the database in Initial Catalog (Data Source is the server there); the
  // ACCESS form names it in Data Source.
  t.database = !catalog.empty() ? catalog : source;
  if (catalog.empty()) {
    // An ACCESS file name may come with a folder and an extension; only its base name counts.
    std::size_t slash = t.database.find_last_of("/\\");
    if (slash != std::string::npos) t.database = t.database.substr(slash + 1);
    if (util::EndsWith(util::LowerCase(t.database), ".mdb")) t.database.resize(t.database.size() - 4);
  }
  if (t.database.empty())
    return util::Result<ConnectTarget>::failure("Cannot open database: the connection string names no database");
  if (!CredentialStore::ValidName(t.database))
    return util::Result<ConnectTarget>::failure("Cannot open database \"" + t.database + "\": invalid database name");
  return t;
}

// ---------------------------------------------------------------------------------------------

util::Result<std::unique_ptr<Database>> Database::Open(const fs::path& file, bool create,
                                                       std::chrono::milliseconds busyTimeout,
                                                       const std::atomic<bool>* interrupt) {
  using R = util::Result<std::unique_ptr<Database>>;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return R::failure("cannot open " + file.filename().string() + ": " + msg);
  }
  std::unique_ptr<Database> d(new Database(db));
  sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (interrupt)
    sqlite3_progress_handler(
        db, 10000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(interrupt));
  d->confinement_.apply(db);
  return R(std::move(d));
}

Database::~Database() { sqlite3_close_v2(db_); }

std::string Database::errorText() const {
  if (!confinement_.refusal().empty()) return "not authorized: " + confinement_.refusal();
  return sqlite3_errmsg(db_);
}

// Prepares the statements of `sql` one after another and hands each prepared one to `each`.
// SQLite stops reading a text at a zero byte, so such a text is refused rather than cut short.
// With Statements::One a text holding a second statement is refused before anything runs.
template <class Each>
util::Status Database::forEachStatement(std::string_view sql, Statements allowed, Each each) {
  if (sql.find('\0') != std::string_view::npos)
    return util::Status::failure("the SQL text contains a NUL (zero) byte, which is not allowed");
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    confinement_.clear();
    Stmt st;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st.s, &tail) != SQLITE_OK)
      return util::Status::failure(errorText());
    // Every round consumes text, so the loop always ends.
    if (!tail || tail <= p) return util::Status::failure("the SQL text could not be read to its end");
    p = tail;
    if (!st.s) continue;  // blanks, a comment or a lone ";"
    if (allowed == Statements::One) {
      for (const char* rest = p; rest < end;) {
        Stmt more;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &more.s, &next) != SQLITE_OK || more.s ||
            !next || next <= rest)
          return util::Status::failure(std::string(kOneStatement));
        rest = next;
      }
      confinement_.clear();
    }
    auto r = each(st.s);
    if (!r.ok()) return r;
  }
  return util::Status::success();
}

util::Status Database::exec(std::string_view sql, Statements allowed) {
  std::string s = TranslateSql(sql);
  return forEachStatement(s, allowed, [&](sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return util::Status::failure(errorText());
    return util::Status::success();
  });
}

util::Result<std::string> Database::queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                              BlobForm blobs) {
  std::string s = TranslateSql(sql);
  std::string out;
  auto st = forEachStatement(s, Statements::One, [&](sqlite3_stmt* stmt) {
    int cols = sqlite3_column_count(stmt);
    std::size_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (cols == 0) continue;
      if (maxRows && rows >= maxRows) break;
      if (rows) out += "\r\n";
      ++rows;
      for (int c = 0; c < cols; ++c) {
        if (c) out += ch;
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

util::Status Database::queryDataSet(std::string_view sql, data::Dataset& out) {
  std::string s = TranslateSql(sql);
  return forEachStatement(s, Statements::One, [&](sqlite3_stmt* stmt) {
    int cols = sqlite3_column_count(stmt);
    std::vector<data::Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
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
    if (cols == 0) return util::Status::success();
    std::vector<data::FieldDef> fields;
    for (int c = 0; c < cols; ++c) {
      data::FieldDef f;
      const char* name = sqlite3_column_name(stmt, c);
      f.name = name && *name ? name : "Column" + std::to_string(c + 1);
      // Result columns may repeat a name (a join); the dataset needs them unique.
      std::string base = f.name;
      for (int k = 1; std::any_of(fields.begin(), fields.end(),
                                  [&](const data::FieldDef& x) { return util::SameText(x.name, f.name); });
           ++k)
        f.name = base + "_" + std::to_string(k);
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

util::Status Database::execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) {
  std::string s = TranslateSql(sql);
  bool ran = false;
  auto st = forEachStatement(s, Statements::One, [&](sqlite3_stmt* stmt) {
    ran = true;
    if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(blobs.size()))
      return util::Status::failure("the field lists must not contain parameters");
    for (std::size_t i = 0; i < blobs.size(); ++i)
      sqlite3_bind_blob64(stmt, static_cast<int>(i + 1), blobs[i].data(), blobs[i].size(), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return util::Status::failure(errorText());
    return util::Status::success();
  });
  if (st.ok() && !ran) return util::Status::failure("empty statement");
  return st;
}

// ---------------------------------------------------------------------------------------------

MethodHandler::MethodHandler(const BackendOptions& options, CredentialStore& credentials)
    : options_(options), credentials_(credentials) {}
MethodHandler::~MethodHandler() = default;

util::Result<Database*> MethodHandler::database(std::string_view connectString) {
  using R = util::Result<Database*>;
  auto it = open_.find(std::string(connectString));
  if (it != open_.end()) {
    lastDatabase_ = it->second.name;
    return it->second.db.get();
  }
  auto target = ParseConnectString(connectString);
  if (!target) return R::failure(target.error());
  lastDatabase_ = target->database;
  if (!credentials_.check(target->database, target->user, target->password))
    return R::failure("Login failed for user '" + target->user + "' on database '" + target->database + "'");
  loggedIn_ = true;
  fs::path file = DatabaseFile(options_.dataDir, target->database);
  if (!fs::exists(file)) return R::failure("Cannot open database \"" + target->database + "\": it does not exist");
  auto db = Database::Open(file, false, options_.busyTimeout, options_.interrupt);
  if (!db) return R::failure(db.error());
  if (open_.size() >= options_.maxOpenDatabases) open_.erase(open_.begin());
  Database* raw = db->get();
  open_.emplace(std::string(connectString), OpenDatabase{target->database, std::move(*db)});
  return raw;
}

namespace {

std::string StripTrailingSep(std::string_view v) {
  std::string s(v);
  if (util::EndsWith(s, kSep)) s.resize(s.size() - kSep.size());
  return s;
}

// Splits "a<p>b<p>rest": the first `n - 1` pieces and everything after them as the last piece.
std::vector<std::string> SplitHead(std::string_view v, std::size_t n) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (out.size() + 1 < n) {
    std::size_t at = v.find(kSep, pos);
    if (at == std::string_view::npos) break;
    out.emplace_back(v.substr(pos, at - pos));
    pos = at + kSep.size();
  }
  out.emplace_back(v.substr(std::min(pos, v.size())));
  while (out.size() < n) out.emplace_back();
  return out;
}

std::string Where(const std::string& cond) { return util::Trim(cond).empty() ? "" : " WHERE " + cond; }

std::string Reply(const util::Status& s) { return s.ok() ? std::string(kOk) : s.error; }

}  // namespace

Message MethodHandler::handle(const Call& call) {
  const data::MethodSpec* spec = call.method.starts_with(data::kMethodPrefix) ? data::FindMethod(call.method) : nullptr;
  if (!spec) return Error{call.requestId, "unknown method " + call.method};
  if (!spec->calledByRuntime) return Error{call.requestId, "method " + call.method + " is not available on this server"};
  if (call.params.size() != spec->params.size())
    return Error{call.requestId, call.method + " expects " + std::to_string(spec->params.size()) +
                                     " parameters, got " + std::to_string(call.params.size())};
  for (std::size_t i = 0; i < spec->params.size(); ++i) {
    Tag want = spec->params[i].type, got = call.params[i].tag();
    bool ok = got == want || got == Tag::Null || (want == Tag::Blob && got == Tag::Text);
    if (!ok)
      return Error{call.requestId, call.method + ": parameter " + std::string(spec->params[i].name) + " has the wrong type"};
  }
  auto P = [&](std::size_t i) { return call.params[i].asText(); };
  auto text = [&](std::string s) -> Message { return Result{call.requestId, Value::text(std::move(s))}; };
  std::string_view name = spec->name;

  if (name == "EchoString") {
    int vt = call.params[0].isNull() ? 0 : call.params[0].asInt();
    auto db = database(P(3));
    if (!db) return text(db.error());
    std::string v = StripTrailingSep(P(1));
    switch (vt) {
      case 1: {
        auto p = SplitHead(v, 3);
        auto r = (*db)->queryText("SELECT " + p[1] + " FROM " + p[0] + Where(p[2]), kSep, 1, Database::BlobForm::Raw);
        return text(r ? *r : r.error());
      }
      case 2: {
        auto p = SplitHead(v, 2);
        if (util::Trim(p[1]).empty()) return text("Delete needs a condition (use 1=1 for all records)");
        return text(Reply((*db)->exec("DELETE FROM " + p[0] + Where(p[1]), Statements::One)));
      }
      case 3: {
        auto p = SplitHead(v, 3);
        return text(Reply((*db)->exec("INSERT INTO " + p[0] + " (" + p[1] + ") VALUES (" + p[2] + ")", Statements::One)));
      }
      case 4: {
        // The condition follows the last separator, so that values may contain the separator.
        std::size_t first = v.find(kSep), last = v.rfind(kSep);
        if (first == std::string::npos || last == first) return text("Update needs a table, assignments and a condition");
        std::string table = v.substr(0, first);
        std::string assigns = v.substr(first + kSep.size(), last - first - kSep.size());
        std::string cond = v.substr(last + kSep.size());
        if (util::Trim(cond).empty()) return text("Update needs a condition (use 1=1 for all records)");
        return text(Reply((*db)->exec("UPDATE " + table + " SET " + assigns + Where(cond), Statements::One)));
      }
      default: return text("unknown record operation " + std::to_string(vt));
    }
  }
  if (name == "ReturnAllRecord") {
    auto db = database(P(6));
    if (!db) return text(db.error());
    std::string sql = "SELECT " + P(1) + " FROM " + P(0) + Where(P(2));
    if (!util::Trim(P(4)).empty()) sql += " ORDER BY " + P(4);
    auto r = (*db)->queryText(sql, P(3), 0, Database::BlobForm::Raw);
    return text(r ? *r : r.error());
  }
  if (name == "ExecSqlStringNoReturn" || name == "ExecSqlStringReturnOneRecord" || name == "ExecSqlString" ||
      name == "ExecSqlStringHaveImageToBase64") {
    auto db = database(P(3));
    if (!db) return text(db.error());
    if (name == "ExecSqlStringNoReturn") return text(Reply((*db)->exec(P(0), Statements::Many)));
    auto r = (*db)->queryText(P(0), P(2), name == "ExecSqlStringReturnOneRecord" ? 1 : 0,
                              name == "ExecSqlStringHaveImageToBase64" ? Database::BlobForm::Base64
                                                                        : Database::BlobForm::Raw);
    return text(r ? *r : r.error());
  }
  if (name == "CreateTable") {
    auto db = database(P(2));
    if (!db) return text(db.error());
    return text(Reply((*db)->exec(P(0), Statements::Many)));
  }
  if (name == "ReturnDataSet") {
    auto db = database(P(2));
    if (!db) return Error{call.requestId, db.error()};
    data::Dataset ds;
    auto st = (*db)->queryDataSet(P(0), ds);
    if (!st.ok()) return Error{call.requestId, st.error};
    return Result{call.requestId, Value::blob(ds.save())};
  }
  if (name == "InsertOneRecordHaveStream" || name == "UpdateOneRecordHaveStream") {
    bool insert = name == "InsertOneRecordHaveStream";
    auto db = database(P(1));
    if (!db) return text(db.error());
    std::string table = P(2), list = P(3), values = P(4);
    std::string sf1 = util::Trim(P(5)), sf2 = util::Trim(P(6));
    std::vector<std::string_view> blobs;
    std::vector<std::string> streamFields;
    // The forms name a large-data field with its table ("T.Pic"), as the original database
    // accepts; the column itself is the part after the last ".".
    auto column = [](const std::string& f) {
      auto dot = f.rfind('.');
      return QuoteIdentifier(dot == std::string::npos ? f : f.substr(dot + 1));
    };
    if (!sf1.empty()) {
      streamFields.push_back(column(sf1));
      blobs.push_back(call.params[7].isNull() ? std::string_view() : std::string_view(call.params[7].bytes()));
    }
    if (!sf2.empty()) {
      streamFields.push_back(column(sf2));
      blobs.push_back(call.params[8].isNull() ? std::string_view() : std::string_view(call.params[8].bytes()));
    }
    std::string sql;
    if (insert) {
      std::string cols = list, vals = values;
      for (const auto& f : streamFields) {
        if (!util::Trim(cols).empty()) {
          cols += ",";
          vals += ",";
        }
        cols += f;
        vals += "?";
      }
      sql = "INSERT INTO " + table + " (" + cols + ") VALUES (" + vals + ")";
    } else {
      std::string sets = list;
      for (const auto& f : streamFields) {
        if (!util::Trim(sets).empty()) sets += ",";
        sets += f + "=?";
      }
      if (util::Trim(values).empty()) return text("Update needs a condition (use 1=1 for all records)");
      sql = "UPDATE " + table + " SET " + sets + " WHERE " + values;
    }
    return text(Reply((*db)->execWithBlobs(sql, blobs)));
  }
  return Error{call.requestId, "method " + call.method + " is not available on this server"};
}

}  // namespace torvan::dataserver
