/*
 * Answers the remote calls of the data service by turning their parameters into SQL and running it
 * on the database named in the connection string. handle checks a call against the method table,
 * gets an open database from database(), builds or passes on the statement and wraps the outcome
 * in a reply. database() parses the string, checks the login and opens the database through the
 * one backend made in the constructor, keeping it open for later calls with the same string. Most
 * database errors travel as the text of a normal result, so a caller has to compare the text with
 * "OK" or the data it expects.
 */
#include "dataserver/backend.h"

#include <algorithm>

#include "data/methods.h"
#include "dataserver/backend_postgres.h"
#include "dataserver/backend_sqlite.h"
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
}  // namespace

// Reads name=value items separated by ";", with names compared regardless of letter case. Unknown
// items are skipped, and when a name is repeated the last value counts.
util::Result<ConnectTarget> ParseConnectString(std::string_view cs) {
  ConnectTarget t;
  std::string catalog, source;
  std::size_t start = 0;
  // The "<=" lets an empty or unterminated last item go through the same path. At the end semi is
  // the length of the text, so start becomes one more and the loop stops.
  while (start <= cs.size()) {
    std::size_t semi = cs.find(';', start);
    if (semi == std::string_view::npos) semi = cs.size();
    std::string_view item = cs.substr(start, semi - start);
    start = semi + 1;
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // The item is cut at its first "=", so a value may contain further "=" signs, as passwords
    // sometimes do. A ";" ends the value, since there is no quoting.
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
    // "C:\data\Shop.mdb" becomes "Shop.mdb" here and "Shop" on the next line. The extension is
    // compared in lower case, but the name keeps its own spelling.
    if (slash != std::string::npos) t.database = t.database.substr(slash + 1);
    if (util::EndsWith(util::LowerCase(t.database), ".mdb")) t.database.resize(t.database.size() - 4);
  }
  if (t.database.empty())
    return util::Result<ConnectTarget>::failure("Cannot open database: the connection string names no database");
  // The name comes from the caller and goes on to the credential check and the backend's open, so
  // its form is tested before either sees it.
  if (!CredentialStore::ValidName(t.database))
    return util::Result<ConnectTarget>::failure("Cannot open database \"" + t.database + "\": invalid database name");
  return t;
}

util::Result<std::unique_ptr<Backend>> MakeBackend(const BackendOptions& options) {
  using R = util::Result<std::unique_ptr<Backend>>;
  if (util::SameText(options.kind, "sqlite")) return R(std::unique_ptr<Backend>(new SqliteBackend(options)));
  // Both spellings select the same backend. Its connection string is tested here so that a missing
  // setting is reported by name, before a backend is constructed.
  if (util::SameText(options.kind, "postgresql") || util::SameText(options.kind, "postgres")) {
    if (util::Trim(options.postgresConnection).empty())
      return R::failure("the postgresql backend needs a connection string (setting PostgresConnection)");
    return R(std::unique_ptr<Backend>(new PostgresBackend(options)));
  }
  return R::failure("unknown backend '" + options.kind + "' (sqlite or postgresql)");
}

// Letter case is ignored when names are compared. With fields "Id" and "ID_1", the name "id" is
// tried as "id", then "id_1", and comes back as "id_2".
std::string UniqueFieldName(const std::vector<data::FieldDef>& fields, const std::string& name) {
  std::string out = name;
  for (int k = 1; std::any_of(fields.begin(), fields.end(), [&](const data::FieldDef& x) { return util::SameText(x.name, out); });
       ++k)
    out = name + "_" + std::to_string(k);
  return out;
}

// ---------------------------------------------------------------------------------------------

MethodHandler::MethodHandler(const BackendOptions& options, CredentialStore& credentials)
    : options_(options), credentials_(credentials) {
  // A backend that cannot be made does not stop construction. The reason is kept, and database()
  // returns it to callers whose login succeeds.
  auto backend = MakeBackend(options);
  if (backend) backend_ = std::move(*backend);
  else backendError_ = backend.error();
}
MethodHandler::~MethodHandler() = default;

util::Result<Database*> MethodHandler::database(std::string_view connectString) {
  using R = util::Result<Database*>;
  // The key is the whole connection string, including user and password, so an entry found here
  // was opened after a successful login with exactly these values. Another spelling of the same
  // string gets its own entry.
  auto it = open_.find(std::string(connectString));
  if (it != open_.end()) {
    lastDatabase_ = it->second.name;
    return it->second.db.get();
  }
  auto target = ParseConnectString(connectString);
  if (!target) return R::failure(target.error());
  // Set before the login is checked, so it names the database asked for even when the attempt
  // fails.
  lastDatabase_ = target->database;
  if (!credentials_.check(target->database, target->user, target->password))
    return R::failure("Login failed for user '" + target->user + "' on database '" + target->database + "'");
  loggedIn_ = true;
  if (!backend_) return R::failure(backendError_);
  auto db = backend_->open(target->database);
  if (!db) return R::failure(db.error());
  // Makes room before adding: with a limit of 3 and three entries, one goes and the new one brings
  // the count back to 3. The entry dropped is the first in the map's order, not necessarily the
  // oldest. Its Database is destroyed, so a pointer returned earlier must not be kept beyond the
  // call it was fetched for.
  if (open_.size() >= options_.maxOpenDatabases) open_.erase(open_.begin());
  // Taken before the move below, which empties db but leaves the Database object at the same
  // address.
  Database* raw = db->get();
  open_.emplace(std::string(connectString), OpenDatabase{target->database, std::move(*db)});
  return raw;
}

namespace {

// Removes one separator at the end. Otherwise it would become part of a condition or value list,
// and an update would find its last separator there and see an empty condition.
std::string StripTrailingSep(std::string_view v) {
  std::string s(v);
  if (util::EndsWith(s, kSep)) s.resize(s.size() - kSep.size());
  return s;
}

// Splits "a<p>b<p>rest": the first `n - 1` pieces and everything after them as the last piece.
std::vector<std::string> SplitHead(std::string_view v, std::size_t n) {
  // For n = 3, "T<p>A<p>x<p>y" gives "T", "A" and "x<p>y". Missing pieces are filled with empty
  // strings, so callers may index all n without testing the size.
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

// An empty condition means no WHERE at all, hence every record. The delete and update branches
// refuse an empty condition before they get here.
std::string Where(const std::string& cond) { return util::Trim(cond).empty() ? "" : " WHERE " + cond; }

std::string Reply(const util::Status& s) { return s.ok() ? std::string(kOk) : s.error; }

}  // namespace

// A call that does not fit the method table is answered with Error. Once a call is accepted, the
// methods that return text report database failures as text.
Message MethodHandler::handle(const Call& call) {
  const data::MethodSpec* spec = call.method.starts_with(data::kMethodPrefix) ? data::FindMethod(call.method) : nullptr;
  if (!spec) return Error{call.requestId, "unknown method " + call.method};
  if (!spec->calledByRuntime) return Error{call.requestId, "method " + call.method + " is not available on this server"};
  // The branches below read parameters by fixed position without testing the count again, so they
  // rely on this check and on the method table agreeing with them.
  if (call.params.size() != spec->params.size())
    return Error{call.requestId, call.method + " expects " + std::to_string(spec->params.size()) +
                                     " parameters, got " + std::to_string(call.params.size())};
  for (std::size_t i = 0; i < spec->params.size(); ++i) {
    Tag want = spec->params[i].type, got = call.params[i].tag();
    // Null is accepted for every type, so a branch must allow for it. Text may stand in for a
    // Blob, but not the other way round.
    bool ok = got == want || got == Tag::Null || (want == Tag::Blob && got == Tag::Text);
    if (!ok)
      return Error{call.requestId, call.method + ": parameter " + std::string(spec->params[i].name) + " has the wrong type"};
  }
  auto P = [&](std::size_t i) { return call.params[i].asText(); };
  auto text = [&](std::string s) -> Message { return Result{call.requestId, Value::text(std::move(s))}; };
  std::string_view name = spec->name;

  if (name == "EchoString") {
    // A null operation becomes 0, which matches no case and ends in the "unknown record operation"
    // reply.
    int vt = call.params[0].isNull() ? 0 : call.params[0].asInt();
    auto db = database(P(3));
    if (!db) return text(db.error());
    std::string v = StripTrailingSep(P(1));
    switch (vt) {
      case 1: {
        auto p = SplitHead(v, 3);
        // The pieces are table, fields and condition: "Customers<p>Name<p>Id=7" reads Name from
        // Customers where Id=7. The 1 asks for a single record; the list methods below pass 0.
        auto r = (*db)->queryText("SELECT " + p[1] + " FROM " + p[0] + Where(p[2]), kSep, 1, Database::BlobForm::Raw);
        return text(r ? *r : r.error());
      }
      case 2: {
        auto p = SplitHead(v, 2);
        // A missing condition would delete every record, so the caller has to ask for that
        // explicitly with 1=1.
        if (util::Trim(p[1]).empty()) return text("Delete needs a condition (use 1=1 for all records)");
        return text(Reply((*db)->exec("DELETE FROM " + p[0] + Where(p[1]), Statements::One)));
      }
      case 3: {
        auto p = SplitHead(v, 3);
        // The third piece takes everything after the second separator, so inserted values may
        // contain the separator while the table and column list may not.
        return text(Reply((*db)->exec("INSERT INTO " + p[0] + " (" + p[1] + ") VALUES (" + p[2] + ")", Statements::One)));
      }
      case 4: {
        // The condition follows the last separator, so that values may contain the separator.
        std::size_t first = v.find(kSep), last = v.rfind(kSep);
        // "T<p>A='x<p>y'<p>Id=3" has its first separator after T and its last before Id=3, which
        // leaves A='x<p>y' as the assignments. With a single separator both positions are equal
        // and one part is missing.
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
    // The caller's SQL may be a script here, hence Many; the record operations above build one
    // statement and pass One.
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
    // The result of this method is a blob, so an error text could be mistaken for data. Failures
    // are sent as Error instead.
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
    // The views point into call.params and own nothing, which holds because call outlives the
    // statement. blobs and streamFields must grow together, since each "?" is matched to its blob
    // by position.
    std::vector<std::string_view> blobs;
    std::vector<std::string> streamFields;
    // The forms name a large-data field with its table ("T.Pic"), as the original database
    // accepts; the column itself is the part after the last ".".
    auto column = [dialect = (*db)->dialect()](const std::string& f) {
      auto dot = f.rfind('.');
      return QuoteIdentifier(dot == std::string::npos ? f : f.substr(dot + 1), dialect);
    };
    if (!sf1.empty()) {
      streamFields.push_back(column(sf1));
      // A null stream still adds an entry, an empty one, so that the number of blobs equals the
      // number of placeholders.
      blobs.push_back(call.params[7].isNull() ? std::string_view() : std::string_view(call.params[7].bytes()));
    }
    if (!sf2.empty()) {
      streamFields.push_back(column(sf2));
      blobs.push_back(call.params[8].isNull() ? std::string_view() : std::string_view(call.params[8].bytes()));
    }
    std::string sql;
    if (insert) {
      std::string cols = list, vals = values;
      // The comma is added only when something stands before it, so a record may consist of
      // large-data fields alone. Columns "Id", values "7" and field Pic give the columns Id and
      // Pic with the values 7 and "?".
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
      // For an update the same two parameters have another meaning: list holds the assignments and
      // values holds the condition.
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
  // Reached when the method table marks a method as called by the runtime but no branch above
  // handles it.
  return Error{call.requestId, "method " + call.method + " is not available on this server"};
}

}  // namespace torvan::dataserver
