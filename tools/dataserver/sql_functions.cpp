/*
 * Translates MSSQL CONVERT, DATEADD and DATEDIFF calls into SQL text for SQLite or PostgreSQL; it
 * only builds strings and runs nothing. Operands arrive as SQL source, are wrapped in parentheses
 * and are pasted into a template chosen by dialect. The target type or date part is looked up
 * first, and a call that cannot be translated gives nullopt rather than a guess. The functions
 * share constant tables and no changing state, so they can be called in any order.
 */
#include "dataserver/sql_functions.h"

#include "util/text.h"

namespace torvan::dataserver::sql {

namespace {

// The MSSQL date styles of CONVERT(char-type, date, style), as SQLite strftime and PostgreSQL
// to_char patterns.
struct DateStyle {
  int style;
  const char* sqlite;
  const char* postgres;
};
// ConvertCall searches the whole table and keeps the last match, so a style number should have one
// row. Different numbers may share patterns, as 20 and 120 do. In SQLite %f is seconds with three
// decimals, which is why its counterpart is SS.MS.
constexpr DateStyle kDateStyles[] = {
    {23, "%Y-%m-%d", "YYYY-MM-DD"},
    {20, "%Y-%m-%d %H:%M:%S", "YYYY-MM-DD HH24:MI:SS"},
    {120, "%Y-%m-%d %H:%M:%S", "YYYY-MM-DD HH24:MI:SS"},
    {21, "%Y-%m-%d %H:%M:%f", "YYYY-MM-DD HH24:MI:SS.MS"},
    {25, "%Y-%m-%d %H:%M:%f", "YYYY-MM-DD HH24:MI:SS.MS"},
    {121, "%Y-%m-%d %H:%M:%f", "YYYY-MM-DD HH24:MI:SS.MS"},
    {126, "%Y-%m-%dT%H:%M:%f", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
    {112, "%Y%m%d", "YYYYMMDD"},
    {111, "%Y/%m/%d", "YYYY/MM/DD"},
    {102, "%Y.%m.%d", "YYYY.MM.DD"},
    {101, "%m/%d/%Y", "MM/DD/YYYY"},
    {103, "%d/%m/%Y", "DD/MM/YYYY"},
    {104, "%d.%m.%Y", "DD.MM.YYYY"},
    {105, "%d-%m-%Y", "DD-MM-YYYY"},
    {110, "%m-%d-%Y", "MM-DD-YYYY"},
    {8, "%H:%M:%S", "HH24:MI:SS"},
    {108, "%H:%M:%S", "HH24:MI:SS"},
};

enum class Unit { Year, Quarter, Month, Week, Day, Hour, Minute, Second, Millisecond };
struct DatePart {
  const char* names;  // the part's spellings, separated by blanks
  Unit unit;
  const char* interval;  // PostgreSQL interval of one step
};
// Dayofyear and weekday sit in the day row because one step of either is one day, both when adding
// and when counting.
constexpr DatePart kDateParts[] = {
    {"year yy yyyy", Unit::Year, "1 year"},
    {"quarter qq q", Unit::Quarter, "3 months"},
    {"month mm m", Unit::Month, "1 month"},
    {"week wk ww", Unit::Week, "7 days"},
    {"day dd d dayofyear dy y weekday dw w", Unit::Day, "1 day"},
    {"hour hh", Unit::Hour, "1 hour"},
    {"minute mi n", Unit::Minute, "1 minute"},
    {"second ss s", Unit::Second, "1 second"},
    {"millisecond ms", Unit::Millisecond, "1 millisecond"},
};

// Compares whole words after trimming and lowering the case, so "MM" finds month and "m" is not
// taken for the start of another name. The result points into the constant table and stays valid;
// an unknown or empty part gives nullptr.
const DatePart* FindPart(const std::string& part) {
  std::string p = util::LowerCase(util::Trim(part));
  for (const auto& d : kDateParts) {
    std::string_view names = d.names;
    std::size_t pos = 0;
    while (pos < names.size()) {
      std::size_t end = names.find(' ', pos);
      if (end == std::string_view::npos) end = names.size();
      if (names.substr(pos, end - pos) == p) return &d;
      pos = end + 1;
    }
  }
  return nullptr;
}

// Carries its own single quotes, so it is pasted in as a finished SQL literal.
constexpr const char* kSqliteStamp = "'%Y-%m-%d %H:%M:%f'";

// Keeps an operand whole next to the operators added around it: "a + b" times 7 must become ((a +
// b) * 7), not a + b * 7.
std::string Paren(const std::string& s) { return "(" + util::Trim(s) + ")"; }

struct TypeArg {
  std::string name;  // lower case
  std::string size;  // "", "max", "10" or "10,2"
};
// Accepts one word, optionally followed by one parenthesised size, and nothing after that.
// "Decimal(10, 2)" gives the name "decimal" and the size "10,2", as blanks inside the parentheses
// are dropped.
std::optional<TypeArg> ReadType(const std::vector<Token>& toks) {
  TypeArg t;
  std::size_t i = NextSolid(toks, 0);
  if (i >= toks.size() || toks[i].kind != Tok::Word) return std::nullopt;
  t.name = util::LowerCase(toks[i].text);
  std::size_t open = NextSolid(toks, i + 1);
  if (open < toks.size()) {
    if (!IsP(toks[open], '(')) return std::nullopt;
    std::size_t close = Matching(toks, open);
    if (close >= toks.size() || NextSolid(toks, close + 1) < toks.size()) return std::nullopt;
    for (std::size_t k = open + 1; k < close; ++k)
      if (!Blank(toks[k])) t.size += util::LowerCase(toks[k].text);
  }
  return t;
}

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (name == n) return true;
  return false;
}

}  // namespace

// Reads the type, resolves the style, then picks a template by type family. A style that is not an
// integer literal rejects the call for every target type, since the pattern has to be known while
// the text is built; the pattern itself is used only for text results.
std::optional<std::string> ConvertCall(const std::vector<Token>& typeToks, const std::string& expr,
                                       const std::optional<std::string>& style, Dialect dialect) {
  auto type = ReadType(typeToks);
  if (!type) return std::nullopt;
  const bool pg = dialect == Dialect::Postgres;
  std::string x = Paren(expr);
  const DateStyle* ds = nullptr;
  if (style) {
    auto n = util::TryStrToInt(util::Trim(*style));
    if (!n) return std::nullopt;
    for (const auto& d : kDateStyles)
      if (d.style == *n) ds = &d;
  }
  if (OneOf(type->name, {"char", "varchar", "nchar", "nvarchar", "text", "ntext"})) {
    // A date style only means something for a text result; other styles are left to fail.
    if (style && !ds) return std::nullopt;
    // MSSQL cuts the text to the declared length, and a type without one to 30 characters.
    std::string size = type->size.empty() && !OneOf(type->name, {"text", "ntext"}) ? "30" : type->size;
    // From here an empty size means no cut, which is also how text and ntext arrive when declared
    // without a size.
    if (size == "max") size.clear();
    if (!size.empty() && !util::TryStrToInt(size)) return std::nullopt;
    std::string base;
    if (pg) {
      base = ds ? "to_char(CAST(" + x + " AS timestamp), '" + ds->postgres + "')" : "CAST(" + x + " AS text)";
      // An explicit PostgreSQL cast to varchar(n) shortens longer text silently, matching substr
      // on SQLite. With style 120 and size 10, "2024-01-31 08:15:00" becomes "2024-01-31".
      return size.empty() ? base : "CAST(" + base + " AS varchar(" + size + "))";
    }
    base = ds ? "strftime('" + std::string(ds->sqlite) + "', " + x + ")" : "CAST(" + x + " AS TEXT)";
    return size.empty() ? base : "substr(" + base + ", 1, " + size + ")";
  }
  if (OneOf(type->name, {"int", "integer", "bigint", "smallint", "tinyint", "bit"})) {
    if (!pg) return "CAST(" + x + " AS INTEGER)";
    // PostgreSQL has no tinyint, so the next wider type stands in for it.
    std::string t = OneOf(type->name, {"tinyint", "bit", "smallint"}) ? "smallint" : type->name == "bigint" ? "bigint" : "integer";
    return "CAST(" + x + " AS " + t + ")";
  }
  if (OneOf(type->name, {"float", "real", "decimal", "numeric", "money", "smallmoney"})) {
    std::string scale;
    if (auto comma = type->size.find(','); comma != std::string::npos) scale = type->size.substr(comma + 1);
    if (pg) {
      if (OneOf(type->name, {"float", "real"})) return "CAST(" + x + " AS double precision)";
      if (OneOf(type->name, {"money", "smallmoney"})) return "CAST(" + x + " AS numeric(19,4))";
      return "CAST(" + x + " AS numeric" + (type->size.empty() ? "" : "(" + type->size + ")") + ")";
    }
    // REAL has no declared scale, so rounding supplies it: decimal(10,2) turns 1.239 into 1.24.
    if (!scale.empty()) return "round(CAST(" + x + " AS REAL), " + scale + ")";
    return "CAST(" + x + " AS REAL)";
  }
  if (OneOf(type->name, {"datetime", "datetime2", "smalldatetime"}))
    return pg ? "CAST(" + x + " AS timestamp(3))" : "strftime(" + std::string(kSqliteStamp) + ", " + x + ")";
  if (type->name == "date") return pg ? "CAST(" + x + " AS date)" : "date(" + x + ")";
  if (type->name == "time") return pg ? "CAST(" + x + " AS time(3))" : "strftime('%H:%M:%f', " + x + ")";
  if (type->name == "uniqueidentifier") return pg ? "CAST(" + x + " AS varchar(36))" : "CAST(" + x + " AS TEXT)";
  return std::nullopt;
}

// PostgreSQL multiplies an interval, which already stops at the end of a shorter month. SQLite
// takes days and smaller units as a single modifier, while month, quarter and year go through the
// longer path after the switch.
std::optional<std::string> DateAddCall(const std::string& part, const std::string& number, const std::string& date,
                                       Dialect dialect) {
  const DatePart* p = FindPart(part);
  if (!p) return std::nullopt;
  std::string n = Paren(number), d = Paren(date);
  if (dialect == Dialect::Postgres)
    return "(CAST(" + d + " AS timestamp) + " + n + " * INTERVAL '" + p->interval + "')";
  // The modifier is joined by SQL at run time, so the amount may be a column or an expression as
  // well as a literal; 3 days gives (3) || ' days'.
  auto shift = [&](const std::string& amount, const char* unit) {
    return "strftime(" + std::string(kSqliteStamp) + ", " + d + ", " + amount + " || ' " + unit + "')";
  };
  switch (p->unit) {
    case Unit::Day: return shift(n, "days");
    case Unit::Week: return shift("(" + n + " * 7)", "days");
    case Unit::Hour: return shift(n, "hours");
    case Unit::Minute: return shift(n, "minutes");
    case Unit::Second: return shift(n, "seconds");
    // Dividing by 1000.0 rather than 1000 keeps the fraction: 1500 becomes 1.5 seconds, where
    // integer division would give 1.
    case Unit::Millisecond: return shift("(" + n + " / 1000.0)", "seconds");
    default: break;
  }
  // Months: SQLite runs past the end of a shorter month (Jan 31 + 1 month = Mar 3); MSSQL stops at
  // its last day. So: go to the first of the month, add the months, then add back the day, at
  // most the target month's length.
  std::string months = p->unit == Unit::Year ? "(" + n + " * 12)" : p->unit == Unit::Quarter ? "(" + n + " * 3)" : n;
  std::string day = "CAST(strftime('%d', " + d + ") AS INTEGER)";
  // For Jan 31 plus 1 month this subtracts 30 days to reach Jan 1, then adds the month to reach
  // Feb 1. The time of day is kept, which 'start of month' would clear.
  std::string first = "strftime(" + std::string(kSqliteStamp) + ", " + d + ", '-' || (" + day + " - 1) || ' days', " +
                      months + " || ' months')";
  // Goes one month past the target and back a day: Jan 1 plus 2 months is Mar 1, less a day is Feb
  // 28, or 29 in a leap year.
  std::string length = "CAST(strftime('%d', " + d + ", 'start of month', (" + months +
                       " + 1) || ' months', '-1 day') AS INTEGER)";
  // The first of the month already counts as day 1, hence the minus 1: min(31, 28) - 1 adds 27
  // days to Feb 1 and gives Feb 28.
  return "strftime(" + std::string(kSqliteStamp) + ", " + first + ", (min(" + day + ", " + length +
         ") - 1) || ' days')";
}

// The result is to minus from, so it is negative when the dates are reversed. Dec 31 to Jan 1 is
// one year, one month and one day apart, however few hours lie between them.
std::optional<std::string> DateDiffCall(const std::string& part, const std::string& from, const std::string& to,
                                        Dialect dialect) {
  const DatePart* p = FindPart(part);
  if (!p) return std::nullopt;
  // DATEDIFF counts the boundaries of the part crossed between the two dates.
  std::string a = Paren(from), b = Paren(to);
  if (dialect == Dialect::Postgres) {
    auto ts = [](const std::string& x) { return "CAST(" + x + " AS timestamp)"; };
    auto field = [&](const char* f, const std::string& x) { return "EXTRACT(" + std::string(f) + " FROM " + ts(x) + ")"; };
    auto years = "(" + field("YEAR", b) + " - " + field("YEAR", a) + ")";
    // Truncating each side before subtracting is what counts boundaries: 10:59 to 11:01 becomes
    // 10:00 to 11:00, so 3600 / 3600 is 1 hour although two minutes passed.
    auto epochAt = [&](const char* unit, const std::string& x) {
      return "EXTRACT(EPOCH FROM date_trunc('" + std::string(unit) + "', " + ts(x) + "))";
    };
    auto dayNo = [&](const std::string& x) { return "CAST(" + x + " AS date)"; };
    switch (p->unit) {
      case Unit::Year: return "CAST(" + years + " AS integer)";
      case Unit::Quarter:
        return "CAST(" + years + " * 4 + " + field("QUARTER", b) + " - " + field("QUARTER", a) + " AS integer)";
      case Unit::Month:
        return "CAST(" + years + " * 12 + " + field("MONTH", b) + " - " + field("MONTH", a) + " AS integer)";
      // Subtracting two PostgreSQL dates gives a whole number of days, so no further cast is
      // needed.
      case Unit::Day: return "(" + dayNo(b) + " - " + dayNo(a) + ")";
      case Unit::Week:
        return "(((" + dayNo(b) + " - CAST(" + field("DOW", b) + " AS integer)) - (" + dayNo(a) + " - CAST(" +
               field("DOW", a) + " AS integer))) / 7)";
      case Unit::Hour: return "CAST((" + epochAt("hour", b) + " - " + epochAt("hour", a) + ") / 3600 AS bigint)";
      case Unit::Minute: return "CAST((" + epochAt("minute", b) + " - " + epochAt("minute", a) + ") / 60 AS bigint)";
      case Unit::Second: return "CAST(" + epochAt("second", b) + " - " + epochAt("second", a) + " AS bigint)";
      case Unit::Millisecond:
        // Takes the elapsed time without truncating first, and rounds to the nearest whole
        // millisecond.
        return "CAST(round(EXTRACT(EPOCH FROM " + ts(b) + " - " + ts(a) + ") * 1000) AS bigint)";
    }
    return std::nullopt;
  }
  auto num = [](const char* f, const std::string& x) { return "CAST(strftime('" + std::string(f) + "', " + x + ") AS INTEGER)"; };
  std::string years = "(" + num("%Y", b) + " - " + num("%Y", a) + ")";
  // date() drops the time of day; julianday of a midnight ends in .5, and the cast removes that
  // half from both sides alike, leaving their difference intact.
  auto dayNo = [](const std::string& x) { return "CAST(julianday(date(" + x + ")) AS INTEGER)"; };
  auto epoch = [&](const std::string& x) { return num("%s", x); };
  switch (p->unit) {
    case Unit::Year: return years;
    case Unit::Quarter:
      // Integer division numbers the quarters from 0: March gives 2 / 3 = 0 and April 3 / 3 = 1,
      // so Mar 31 to Apr 1 counts as one.
      return "(" + years + " * 4 + (" + num("%m", b) + " - 1) / 3 - (" + num("%m", a) + " - 1) / 3)";
    case Unit::Month: return "(" + years + " * 12 + " + num("%m", b) + " - " + num("%m", a) + ")";
    case Unit::Day: return "(" + dayNo(b) + " - " + dayNo(a) + ")";
    // Weeks start on Sunday: the day number of each date's Sunday, seven apart per week.
    case Unit::Week:
      // Saturday minus 6 and the following Sunday minus 0 lie seven days apart, so that single day
      // counts as one week. The difference is a multiple of seven and divides exactly.
      return "(((" + dayNo(b) + " - " + num("%w", b) + ") - (" + dayNo(a) + " - " + num("%w", a) + ")) / 7)";
    case Unit::Hour: return "(" + epoch(b) + " / 3600 - " + epoch(a) + " / 3600)";
    case Unit::Minute: return "(" + epoch(b) + " / 60 - " + epoch(a) + " / 60)";
    case Unit::Second: return "(" + epoch(b) + " - " + epoch(a) + ")";
    // The difference is in days, and a day has 86400000 milliseconds; rounding absorbs the small
    // floating-point error that a plain cast would turn into one millisecond less.
    case Unit::Millisecond: return "CAST(round((julianday(" + b + ") - julianday(" + a + ")) * 86400000) AS INTEGER)";
  }
  return std::nullopt;
}

}  // namespace torvan::dataserver::sql
