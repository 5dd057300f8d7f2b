#include "dataserver/backend_postgres.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "util/codec.h"
#include "util/text.h"

namespace torvan::dataserver {

namespace {

// Type identifiers of the PostgreSQL catalogue (pg_type.oid) the replies distinguish.
enum : Oid {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
  kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
  kNumeric = 1700,
};

// The case-insensitive, accent-sensitive collation that translated text columns use, like
// MSSQL's default one.
constexpr const char* kCollation =
    "CREATE COLLATION IF NOT EXISTS torvan_ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)";

bool Succeeded(const PGresult* r) {
  auto s = PQresultStatus(r);
  return r && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
}

std::string State(const PGresult* r) {
  const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return util::Trim(s);
}

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where the SQL text has `name` (in lower case) as a whole word, letter case ignored; the first
// place for which `wanted` (given the text before it) holds.
template <typename Wanted>
std::optional<std::string> FindWord(std::string_view sql, const std::string& name, Wanted wanted) {
  if (name.empty()) return std::nullopt;
  std::string lower = util::LowerCase(std::string(sql));
  for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    bool start = at == 0 || !WordChar(lower[at - 1]);
    bool end = at + name.size() >= lower.size() || !WordChar(lower[at + name.size()]);
    if (start && end && wanted(std::string_view(lower).substr(0, at))) return std::string(sql.substr(at, name.size()));
  }
  return std::nullopt;
}

// PostgreSQL folds unquoted names to lower case; an error names the object as the SQL text
// spelled it, as SQLite's do.
std::string Spelled(std::string_view sql, const std::string& name) {
  return FindWord(sql, name, [](std::string_view) { return true; }).value_or(name);
}

// How a CREATE or ALTER TABLE spelled the column `name`: where a column definition starts
// (after "(", ",", "add" or "column"), so that a type of the same name is not taken for it.
std::string ColumnSpelling(std::string_view sql, const std::string& name) {
  auto definition = [](std::string_view before) {
    while (!before.empty() && (std::isspace(static_cast<unsigned char>(before.back())) || before.back() == '[')) before.remove_suffix(1);
    if (!before.empty() && (before.back() == '(' || before.back() == ',')) return true;
    return before.ends_with("add") || before.ends_with("column");
  };
  return FindWord(sql, name, definition).value_or(Spelled(sql, name));
}

// An alias the query gives `name` ("as Name"), as it spells it.
std::optional<std::string> Alias(std::string_view sql, const std::string& name) {
  return FindWord(sql, name, [](std::string_view before) {
    while (!before.empty() && (std::isspace(static_cast<unsigned char>(before.back())) || before.back() == '[')) before.remove_suffix(1);
    return before.ends_with("as") && (before.size() == 2 || !WordChar(before[before.size() - 3]));
  });
}

// The table a CREATE TABLE or ALTER TABLE statement makes or changes, as the statement names
// it; empty for any other statement.
std::string ChangedTable(std::string_view statement) {
  // Most statements are queries: those are told apart by their first letter, without a copy.
  const auto first = statement.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || (std::tolower(static_cast<unsigned char>(statement[first])) != 'c' &&
                                          std::tolower(static_cast<unsigned char>(statement[first])) != 'a'))
    return {};
  std::string lower = util::LowerCase(util::Trim(std::string(statement)));
  std::size_t at = 0;
  auto word = [&](std::string_view w) {
    while (at < lower.size() && std::isspace(static_cast<unsigned char>(lower[at]))) ++at;
    if (lower.compare(at, w.size(), w) != 0 || (at + w.size() < lower.size() && WordChar(lower[at + w.size()])))
      return false;
    at += w.size();
    return true;
  };
  if (!word("create") && !word("alter")) return {};
  if (!word("temporary")) word("temp");
  if (!word("table")) return {};
  if (word("if") && !(word("not") && word("exists")) && !word("exists")) return {};
  while (at < lower.size() && std::isspace(static_cast<unsigned char>(lower[at]))) ++at;
  const std::string trimmed = util::Trim(std::string(statement));
  std::size_t end = at;
  bool quoted = false;
  for (; end < trimmed.size(); ++end) {
    char c = trimmed[end];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (std::isspace(static_cast<unsigned char>(c)) || c == '(')) break;
  }
  return trimmed.substr(at, end - at);
}

// The error text of a failed statement, in SQLite's words for the common cases.
std::string ErrorText(const PGresult* r, PGconn* conn, std::string_view mssql) {
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string msg = OneLine(primary ? primary : PQerrorMessage(conn));
  std::string state = State(r);
  std::string quoted;
  if (auto a = msg.find('"'); a != std::string::npos)
    if (auto b = msg.find('"', a + 1); b != std::string::npos) quoted = msg.substr(a + 1, b - a - 1);
  if (state == "42P01" && !quoted.empty()) return "no such table: " + Spelled(mssql, quoted);
  if (state == "42703") {
    // column "x" does not exist, or column t.x does not exist
    std::string name = quoted;
    if (name.empty() && util::StartsWith(msg, "column ")) name = msg.substr(7, msg.find(' ', 7) - 7);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    return "no such column: " + Spelled(mssql, name);
  }
  if (state == "42P07" && !quoted.empty()) return "table " + Spelled(mssql, quoted) + " already exists";
  if (state == "42601" && util::StartsWith(msg, "syntax error at or near") && !quoted.empty())
    return "near \"" + quoted + "\": syntax error";
  return msg;
}

// Timestamps as the SQLite backend's clock writes them: always three digits of milliseconds.
std::string Stamp(std::string v) {
  auto dot = v.find('.');
  if (dot == std::string::npos) {
    // The seconds end after "yyyy-mm-dd hh:mm:ss"; a time zone may follow.
    if (v.size() < 19) return v;
    return v.substr(0, 19) + ".000" + v.substr(19);
  }
  std::size_t end = dot + 1;
  while (end < v.size() && std::isdigit(static_cast<unsigned char>(v[end]))) ++end;
  std::string digits = v.substr(dot + 1, end - dot - 1);
  digits.resize(3, '0');
  return v.substr(0, dot + 1) + digits + v.substr(end);
}

// Decimals without the zeros their scale pads them with (12.8000 -> 12.8, 10.00 -> 10), as
// SQLite gives them back.
std::string Decimal(std::string v) {
  if (v.find('.') == std::string::npos || v.find_first_of("eE") != std::string::npos) return v;
  while (v.back() == '0') v.pop_back();
  if (v.back() == '.') v.pop_back();
  return v;
}

std::string Bytes(const PGresult* r, int row, int col) {
  std::size_t len = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &len);
  if (!raw) return {};
  std::string out(reinterpret_cast<const char*>(raw), len);
  PQfreemem(raw);
  return out;
}

// The value of a cell as the text replies carry it.
std::string CellText(const PGresult* r, int row, int col, Database::BlobForm blobs) {
  std::string v(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
  switch (PQftype(r, col)) {
    case kBytea: return blobs == Database::BlobForm::Base64 ? util::Base64EncodeBytes(Bytes(r, row, col)) : Bytes(r, row, col);
    case kBool: return v == "t" ? "1" : "0";
    case kTimestamp:
    case kTimestampTz: return Stamp(v);
    case kNumeric: return Decimal(v);
    default: return v;
  }
}

data::FieldType FieldType(Oid type) {
  switch (type) {
    case kBool: case kInt2: case kInt4: case kInt8: case kOid: return data::FieldType::Integer;
    case kFloat4: case kFloat8: case kNumeric: return data::FieldType::Float;
    case kBytea: return data::FieldType::Blob;
    case kDate: case kTime: case kTimestamp: case kTimestampTz: return data::FieldType::DateTime;
    default: return data::FieldType::Text;
  }
}

data::CellValue Cell(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return data::CellValue();
  switch (FieldType(PQftype(r, col))) {
    case data::FieldType::Integer:
      return data::CellValue::integer(PQftype(r, col) == kBool ? (PQgetvalue(r, row, col)[0] == 't')
                                                                : util::StrToInt64Def(PQgetvalue(r, row, col), 0));
    case data::FieldType::Float: return data::CellValue::real(std::strtod(PQgetvalue(r, row, col), nullptr));
    case data::FieldType::Blob: return data::CellValue::blob(Bytes(r, row, col));
    default: return data::CellValue::text(CellText(r, row, col, Database::BlobForm::Raw));
  }
}

}  // namespace

void PostgresDatabase::ResultDeleter::operator()(PGresult* r) const { PQclear(r); }

PostgresDatabase::PostgresDatabase(PGconn* conn, std::size_t statementCache, const std::atomic<bool>* interrupt)
    : conn_(conn), interrupt_(interrupt), cache_(statementCache, [this](std::string& name) {
        if (conn_) PQclear(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
      }) {}

PostgresDatabase::~PostgresDatabase() {
  // Closing the connection drops its prepared statements.
  PQfinish(conn_);
  conn_ = nullptr;
}

PostgresDatabase::ResultPtr PostgresDatabase::reply(bool sent) {
  if (!sent) return ResultPtr();
  bool cancelled = false;
  while (PQisBusy(conn_)) {
    if (interrupt_ && interrupt_->load() && !cancelled) {
      char why[256];
      if (PGcancel* cancel = PQgetCancel(conn_)) {
        PQcancel(cancel, why, sizeof why);
        PQfreeCancel(cancel);
      }
      cancelled = true;
    }
    // Short waits, so that a stop is seen while a long statement runs.
    pollfd p{PQsocket(conn_), POLLIN, 0};
    ::poll(&p, 1, 200);
    if (!PQconsumeInput(conn_)) break;
  }
  // A statement gives one result; the first failure, if any, is the answer.
  ResultPtr answer;
  while (PGresult* r = PQgetResult(conn_)) {
    if (!answer || Succeeded(answer.get())) answer.reset(r);
    else PQclear(r);
  }
  return answer;
}

util::Result<PostgresDatabase::ResultPtr> PostgresDatabase::runOne(std::string_view mssql,
                                                                  const std::vector<std::string_view>& blobs) {
  using R = util::Result<ResultPtr>;
  if (mssql.find('\0') != std::string_view::npos) return R::failure(std::string(kNulInSql));
  Parameterized p = cache_.capacity() ? TranslateAndBind(mssql, Dialect::Postgres)
                                      : Parameterized{TranslateSql(mssql, Dialect::Postgres), {}};
  auto parts = SplitStatements(p.sql, true);
  if (parts.size() > 1) return R::failure(std::string(kOneStatement));
  if (parts.empty()) return R(ResultPtr());
  // The statement without a trailing ";", which the extended protocol would count as a second one.
  const std::string& statement = parts.front();
  // Literals go as text of a type the server infers from their place; blobs as bytes.
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;
  for (const auto& v : p.values) {
    values.push_back(v.text.c_str());
    lengths.push_back(0);
    formats.push_back(0);
    types.push_back(0);
  }
  for (const auto& b : blobs) {
    values.push_back(b.data() ? b.data() : "");
    lengths.push_back(static_cast<int>(b.size()));
    formats.push_back(1);
    types.push_back(kBytea);
  }
  const int n = static_cast<int>(values.size());
  auto direct = [&] {
    return reply(PQsendQueryParams(conn_, statement.c_str(), n, types.data(), values.data(), lengths.data(),
                                   formats.data(), 0));
  };
  ResultPtr r;
  if (cache_.capacity()) {
    std::string name;
    if (auto* cached = cache_.find(p.sql)) {
      name = *cached;
    } else {
      name = "torvan_" + std::to_string(++nextName_);
      ResultPtr prepared = reply(PQsendPrepare(conn_, name.c_str(), statement.c_str(), n, types.data()));
      if (!Succeeded(prepared.get())) return R::failure(ErrorText(prepared.get(), conn_, mssql));
      cache_.put(p.sql, name);
    }
    r = reply(PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), lengths.data(), formats.data(), 0));
    // A kept plan no longer fits once a table it reads has changed its columns: plan afresh.
    if (State(r.get()) == "0A000") {
      cache_.erase(p.sql);
      r = direct();
    }
  } else {
    r = direct();
  }
  if (!Succeeded(r.get())) return R::failure(ErrorText(r.get(), conn_, mssql));
  keepSpellings(statement);
  return R(std::move(r));
}

util::Status PostgresDatabase::exec(std::string_view sql, Statements allowed) {
  if (allowed == Statements::One) {
    auto r = runOne(sql, {});
    return r ? util::Status::success() : util::Status::failure(r.error());
  }
  if (sql.find('\0') != std::string_view::npos) return util::Status::failure(std::string(kNulInSql));
  for (const auto& statement : SplitStatements(TranslateSql(sql, Dialect::Postgres), true)) {
    ResultPtr r = reply(PQsendQuery(conn_, statement.c_str()));
    if (!Succeeded(r.get())) return util::Status::failure(ErrorText(r.get(), conn_, sql));
    keepSpellings(statement);
  }
  return util::Status::success();
}

util::Result<std::string> PostgresDatabase::queryText(std::string_view sql, std::string_view ch, std::size_t maxRows,
                                                      BlobForm blobs) {
  auto r = runOne(sql, {});
  if (!r) return util::Result<std::string>::failure(r.error());
  std::string out;
  const PGresult* res = r->get();
  if (!res) return out;
  int rows = PQntuples(res), cols = PQnfields(res);
  if (cols == 0) return out;
  for (int row = 0; row < rows && (!maxRows || static_cast<std::size_t>(row) < maxRows); ++row) {
    if (row) out += "\r\n";
    for (int c = 0; c < cols; ++c) {
      if (c) out += ch;
      if (!PQgetisnull(res, row, c)) out += CellText(res, row, c, blobs);
    }
  }
  return out;
}

util::Status PostgresDatabase::queryDataSet(std::string_view sql, data::Dataset& out) {
  auto r = runOne(sql, {});
  if (!r) return util::Status::failure(r.error());
  const PGresult* res = r->get();
  if (!res || PQnfields(res) == 0) return util::Status::success();
  int rows = PQntuples(res), cols = PQnfields(res);
  std::vector<data::FieldDef> fields;
  for (int c = 0; c < cols; ++c) {
    data::FieldDef f;
    const char* name = PQfname(res, c);
    // Unquoted names come back in lower case. As SQLite does: an alias as the query spells it, a
    // column as its table was created with it, anything else as the query spells it.
    bool named = name && *name && std::string_view(name) != "?column?";
    std::string spelled = "Column" + std::to_string(c + 1);
    if (named) {
      auto alias = Alias(sql, name);
      spelled = alias ? *alias : createdName(res, c).value_or(Spelled(sql, name));
    }
    f.name = UniqueFieldName(fields, spelled);
    f.type = FieldType(PQftype(res, c));
    // varchar(n) and char(n) carry n + 4 as their modifier.
    if ((PQftype(res, c) == kVarchar || PQftype(res, c) == kBpchar) && PQfmod(res, c) >= 4) f.size = PQfmod(res, c) - 4;
    fields.push_back(std::move(f));
  }
  out.defineFields(std::move(fields));
  for (int row = 0; row < rows; ++row) {
    data::Row values;
    values.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) values.push_back(Cell(res, row, c));
    out.appendRow(std::move(values));
  }
  out.first();
  return util::Status::success();
}

void PostgresDatabase::keepSpellings(const std::string& statement) {
  const std::string table = ChangedTable(statement);
  if (table.empty()) return;
  const char* name = table.c_str();
  ResultPtr columns(PQexecParams(conn_,
                                 "SELECT c.oid, c.oid::regclass::text, a.attname FROM pg_class c JOIN pg_attribute a "
                                 "ON a.attrelid = c.oid WHERE c.oid = to_regclass($1) AND a.attnum > 0 AND "
                                 "NOT a.attisdropped AND col_description(c.oid, a.attnum) IS NULL",
                                 1, nullptr, &name, nullptr, nullptr, 0));
  if (!Succeeded(columns.get()) || PQntuples(columns.get()) == 0) return;
  // Inside the application's transaction a failed comment must not end it.
  const bool inTransaction = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  if (inTransaction) PQclear(PQexec(conn_, "SAVEPOINT torvan_spellings"));
  bool ok = true;
  for (int row = 0; row < PQntuples(columns.get()) && ok; ++row) {
    const std::string column = PQgetvalue(columns.get(), row, 2);
    const std::string spelled = ColumnSpelling(statement, column);
    if (spelled == column) continue;
    char* id = PQescapeIdentifier(conn_, column.data(), column.size());
    char* text = PQescapeLiteral(conn_, spelled.data(), spelled.size());
    if (id && text) {
      const std::string sql = std::string("COMMENT ON COLUMN ") + PQgetvalue(columns.get(), row, 1) + "." + id + " IS " + text;
      ok = Succeeded(ResultPtr(PQexec(conn_, sql.c_str())).get());
    }
    PQfreemem(id);
    PQfreemem(text);
  }
  if (inTransaction)
    PQclear(PQexec(conn_, ok ? "RELEASE SAVEPOINT torvan_spellings" : "ROLLBACK TO SAVEPOINT torvan_spellings"));
  spellings_.erase(static_cast<unsigned>(std::strtoul(PQgetvalue(columns.get(), 0, 0), nullptr, 10)));
}

std::optional<std::string> PostgresDatabase::createdName(const PGresult* res, int col) {
  const Oid table = PQftable(res, col);
  const int number = PQftablecol(res, col);
  if (table == InvalidOid || number <= 0) return std::nullopt;
  auto known = spellings_.find(table);
  if (known == spellings_.end() || !known->second.contains(number)) {
    const std::string oid = std::to_string(table);
    const char* value = oid.c_str();
    ResultPtr r(PQexecParams(conn_,
                             "SELECT attnum, coalesce(col_description(attrelid, attnum), '') FROM pg_attribute "
                             "WHERE attrelid = $1::oid AND attnum > 0",
                             1, nullptr, &value, nullptr, nullptr, 0));
    if (!Succeeded(r.get())) return std::nullopt;
    auto& names = spellings_[table];
    names.clear();
    for (int row = 0; row < PQntuples(r.get()); ++row)
      names[std::atoi(PQgetvalue(r.get(), row, 0))] = PQgetvalue(r.get(), row, 1);
    names.try_emplace(number);  // a column the catalogue does not know is not asked for again
    known = spellings_.find(table);
  }
  const std::string& spelled = known->second[number];
  // A comment is only a spelling while it still names the column (not after a rename).
  if (spelled.empty() || util::LowerCase(spelled) != util::LowerCase(PQfname(res, col))) return std::nullopt;
  return spelled;
}

util::Status PostgresDatabase::execWithBlobs(std::string_view sql, const std::vector<std::string_view>& blobs) {
  auto r = runOne(sql, blobs);
  if (!r) {
    // The server's words for a placeholder count that does not match the values given.
    if (r.error().find("bind message supplies") != std::string::npos || r.error().find("there is no parameter $") != std::string::npos)
      return util::Status::failure("the field lists must not contain parameters");
    return util::Status::failure(r.error());
  }
  if (!r->get()) return util::Status::failure("empty statement");
  return util::Status::success();
}

// ---------------------------------------------------------------------------------------------

util::Result<PGconn*> PostgresBackend::connect(const std::string& database) const {
  using R = util::Result<PGconn*>;
  // The first dbname is expanded as the whole connection string; a later dbname overrides the
  // database it names. A server that does not answer is given up after 10 s unless the
  // connection string says otherwise (it comes later, so it wins).
  std::string full = options_.postgresPrefix + database;
  std::vector<const char*> keys = {"connect_timeout", "dbname"}, values = {"10", options_.postgresConnection.c_str()};
  if (!database.empty()) {
    keys.push_back("dbname");
    values.push_back(full.c_str());
  }
  keys.insert(keys.end(), {"client_encoding", "application_name", nullptr});
  values.insert(values.end(), {"UTF8", "torvan-dataserver", nullptr});
  PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!c) return R::failure("out of memory");
  if (PQstatus(c) != CONNECTION_OK) {
    std::string msg = OneLine(PQerrorMessage(c));
    PQfinish(c);
    return R::failure(msg);
  }
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return c;
}

util::Result<std::unique_ptr<Database>> PostgresBackend::open(std::string_view database) {
  using R = util::Result<std::unique_ptr<Database>>;
  std::string name(database);
  auto c = connect(name);
  if (!c) {
    if (c.error().find("database \"") != std::string::npos && c.error().find("does not exist") != std::string::npos)
      return R::failure("Cannot open database \"" + name + "\": it does not exist");
    return R::failure("Cannot open database \"" + name + "\": " + c.error());
  }
  PQclear(PQexec(*c, kCollation));
  return R(std::unique_ptr<Database>(new PostgresDatabase(*c, options_.statementCache, options_.interrupt)));
}

util::Status PostgresBackend::create(std::string_view database) {
  auto c = connect("");
  if (!c) return util::Status::failure("cannot connect to PostgreSQL: " + c.error());
  std::string sql = "CREATE DATABASE " + QuoteIdentifier(options_.postgresPrefix + std::string(database), Dialect::Sqlite);
  PGresult* r = PQexec(*c, sql.c_str());
  bool ok = Succeeded(r) || State(r) == "42P04";  // already there
  std::string error = ok ? "" : ErrorText(r, *c, sql);
  PQclear(r);
  PQfinish(*c);
  if (!ok) return util::Status::failure("cannot create database " + std::string(database) + ": " + error);
  auto db = open(database);
  return db ? util::Status::success() : util::Status::failure(db.error());
}

}  // namespace torvan::dataserver
