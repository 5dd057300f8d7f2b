#pragma once
// Translation of the MSSQL idioms that application makers and the runtime write into the SQLite
// dialect of the backend. Works on tokens, so string literals, quoted names and comments are
// never changed. docs/dataserver.md lists what is accepted.

#include <string>
#include <string_view>

namespace torvan::dataserver {

std::string TranslateSql(std::string_view mssql);

// Quotes a name for SQLite ("name", inner quotes doubled). Accepts a bracketed name as written.
std::string QuoteIdentifier(std::string_view name);

}  // namespace torvan::dataserver
