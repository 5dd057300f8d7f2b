#pragma once
// Translation of the MSSQL idioms that application makers and the runtime write into the dialect
// of the backend (SQLite or PostgreSQL). Works on tokens, so string literals, quoted names and
// comments are never changed. docs/dataserver.md lists what is accepted.

#include <string>
#include <string_view>
#include <vector>

namespace torvan::dataserver {

enum class Dialect { Sqlite, Postgres };

std::string TranslateSql(std::string_view mssql, Dialect dialect = Dialect::Sqlite);

// A literal lifted out of a statement and bound as a parameter instead.
struct BoundValue {
  bool integer = false;  // an integer literal (SQLite only); otherwise text
  std::string text;      // the value, quotes removed and doubled quotes undone
};

// A translated statement whose literals were replaced by placeholders ("?" for SQLite, "$n" for
// PostgreSQL) where that cannot change what the statement does: only in one query or record
// operation, only values compared with a column, assigned or inserted. Anything else keeps its
// literals (values empty), so the SQL text is then the plain translation.
struct Parameterized {
  std::string sql;
  std::vector<BoundValue> values;
};
Parameterized TranslateAndBind(std::string_view mssql, Dialect dialect);

// The statements of a translated text, split at the ";" outside literals, names and comments;
// empty statements (blanks, comments) are left out. `dollarQuotes`: a PostgreSQL text, whose
// $$…$$ bodies hold ";" of their own.
std::vector<std::string> SplitStatements(std::string_view sql, bool dollarQuotes = false);

// Quotes a name for the backend ("name", inner quotes doubled; PostgreSQL: in lower case, as an
// unquoted name folds, since MSSQL names ignore letter case). Accepts a bracketed name as written.
std::string QuoteIdentifier(std::string_view name, Dialect dialect = Dialect::Sqlite);

}  // namespace torvan::dataserver
