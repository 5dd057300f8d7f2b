#pragma once
// The MSSQL functions whose arguments change shape on the way to the backend: CONVERT with its
// date styles, DATEADD and DATEDIFF. Each takes the arguments' translated texts and answers the
// replacement, or nothing when the call is left as written (an unknown type, style or part).

#include <optional>
#include <string>
#include <vector>

#include "dataserver/sql_tokens.h"

namespace torvan::dataserver::sql {

// CONVERT(type, expr [, style]); `type` holds the tokens of the first argument.
std::optional<std::string> ConvertCall(const std::vector<Token>& type, const std::string& expr,
                                       const std::optional<std::string>& style, Dialect dialect);
std::optional<std::string> DateAddCall(const std::string& part, const std::string& number, const std::string& date,
                                       Dialect dialect);
std::optional<std::string> DateDiffCall(const std::string& part, const std::string& from, const std::string& to,
                                        Dialect dialect);

}  // namespace torvan::dataserver::sql
