#include "dataserver/sql_translate.h"

#include <cctype>
#include <optional>
#include <vector>

#include "dataserver/sql_functions.h"
#include "dataserver/sql_tokens.h"
#include "util/text.h"

namespace torvan::dataserver {

using namespace sql;

namespace {

Token W(std::string s) { return {Tok::Word, std::move(s)}; }

// Words that separate operands: a "+" chain never runs across them.
bool Keyword(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "select", "from", "where", "and", "or", "not", "on", "as", "when", "then", "else", "end", "case",
      "like", "in", "is", "between", "by", "having", "set", "values", "into", "union", "all", "distinct",
      "top", "join", "inner", "outer", "left", "right", "full", "cross", "order", "group", "limit",
      "exists", "escape", "collate", "asc", "desc", "with", "percent"};
  if (t.kind != Tok::Word) return false;
  for (auto w : kWords)
    if (Is(t, w)) return true;
  return false;
}

// Words after which a bound literal ends its operand (see TranslateAndBind).
bool ClauseWord(const Token& t) {
  static constexpr std::string_view kWords[] = {"and", "or", "order", "group", "having", "limit", "union",
                                                "then", "else", "end", "when", "escape", "collate", "where"};
  for (auto w : kWords)
    if (Is(t, w)) return true;
  return false;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// At most this many literals of one statement become parameters; the rest stay literals.
constexpr std::size_t kMaxBound = 256;

class Translator {
 public:
  Translator(std::string_view text, Dialect dialect)
      : d_(dialect), t_(Tokenize(text, dialect, dialect == Dialect::Postgres)) {}

  std::string run() {
    rewrite();
    return Join(t_, 0, t_.size());
  }

  void rewrite() {
    // Most statements need few of the rewrites, or none; the words found in the text before
    // any rewrite tell which can apply, since no rewrite brings in a word another one acts on.
    const Needs n = needs();
    if (n.functions) functions();
    if (n.concat) concat();
    if (n.composite) composite();
    if (pg()) likes();
    if (n.identity) identity();
    types();
    if (n.top) top();
    if (n.into) selectInto();
    if (n.exec) exec();
    if (pg()) placeholders();
  }

  // After rewrite(): lifts literals out as parameters where that is safe.
  Parameterized bind();

 private:
  Dialect d_;
  std::vector<Token> t_;
  int nextPlaceholder_ = 1;

  bool pg() const { return d_ == Dialect::Postgres; }

  struct Needs {
    bool functions = false, concat = false, composite = false, identity = false, top = false, into = false,
         exec = false;
  };
  Needs needs() const {
    static constexpr std::string_view kFunctionWords[] = {"getdate", "getutcdate", "sysdatetime", "newid",
                                                          "scope_identity", "isnull", "len", "char", "with"};
    Needs n;
    for (const Token& tk : t_) {
      if (IsP(tk, '+')) n.concat = true;
      if (tk.kind != Tok::Word) continue;
      if (!tk.text.empty() && (tk.text[0] == '#' || tk.text[0] == '@')) n.functions = true;
      for (auto w : kFunctionWords) n.functions = n.functions || Is(tk, w);
      n.composite = n.composite || Is(tk, "convert") || Is(tk, "dateadd") || Is(tk, "datediff");
      n.identity = n.identity || Is(tk, "identity");
      n.top = n.top || Is(tk, "top");
      n.into = n.into || Is(tk, "into");
      n.exec = n.exec || Is(tk, "exec") || Is(tk, "execute");
    }
    return n;
  }

  // Replaces tokens [from, to) by one token.
  void replace(std::size_t from, std::size_t to, Token with) {
    t_.erase(t_.begin() + static_cast<long>(from), t_.begin() + static_cast<long>(to));
    t_.insert(t_.begin() + static_cast<long>(from), std::move(with));
  }
  void insert(std::size_t at, Token tk) { t_.insert(t_.begin() + static_cast<long>(at), std::move(tk)); }

  // Matches name ( ) and returns the index past ")".
  std::optional<std::size_t> emptyCall(std::size_t i) {
    std::size_t a = NextSolid(t_, i + 1);
    if (a >= t_.size() || !IsP(t_[a], '(')) return std::nullopt;
    std::size_t b = NextSolid(t_, a + 1);
    if (b >= t_.size() || !IsP(t_[b], ')')) return std::nullopt;
    return b + 1;
  }

  std::string now(bool utc) const {
    if (pg()) return utc ? "CAST(now() AT TIME ZONE 'UTC' AS timestamp(3))" : "LOCALTIMESTAMP(3)";
    return utc ? "(strftime('%Y-%m-%d %H:%M:%f','now'))" : "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";
  }

  // True when the word at `i` names a type: after a column name, AS or CONVERT's "(".
  bool typeName(std::size_t i) const {
    auto prev = PrevSolid(t_, i);
    if (!prev) return false;
    const Token& p = t_[*prev];
    if (p.kind == Tok::Quoted || Is(p, "as") || (p.kind == Tok::Word && !Keyword(p))) return true;
    auto before = IsP(p, '(') ? PrevSolid(t_, *prev) : std::nullopt;
    return before && Is(t_[*before], "convert");
  }

  void functions() {
    for (std::size_t i = 0; i < t_.size(); ++i) {
      Token& tk = t_[i];
      if (tk.kind != Tok::Word) continue;
      std::size_t a = NextSolid(t_, i + 1);
      bool call = a < t_.size() && IsP(t_[a], '(');
      if (Is(tk, "getdate") || Is(tk, "getutcdate") || Is(tk, "sysdatetime")) {
        bool utc = Is(tk, "getutcdate");
        if (auto end = emptyCall(i)) replace(i, *end, W(now(utc)));
      } else if (Is(tk, "newid")) {
        if (auto end = emptyCall(i))
          replace(i, *end,
                  W(pg() ? "upper(CAST(gen_random_uuid() AS text))"
                         : "(upper(substr(hex(randomblob(16)),1,8)||'-'||substr(hex(randomblob(16)),1,4)||'-4'||"
                           "substr(hex(randomblob(16)),1,3)||'-'||substr(hex(randomblob(16)),1,4)||'-'||"
                           "substr(hex(randomblob(16)),1,12)))"));
      } else if (Is(tk, "scope_identity")) {
        if (auto end = emptyCall(i)) replace(i, *end, W(pg() ? "lastval()" : "last_insert_rowid()"));
      } else if (Is(tk, "@@identity")) {
        tk.text = pg() ? "lastval()" : "last_insert_rowid()";
      } else if (call && Is(tk, "isnull")) {
        tk.text = pg() ? "coalesce" : "ifnull";
      } else if (call && Is(tk, "len")) {
        tk.text = "length";
      } else if (call && pg() && Is(tk, "char") && !typeName(i)) {
        tk.text = "chr";
      } else if (tk.text.size() > 1 && tk.text[0] == '#') {
        // Temporary tables (#name) are plain names to both backends.
        tk = Token{Tok::Quoted, QuoteIdentifier(tk.text, d_)};
      } else if (Is(tk, "with") && call) {
        // Table hints such as WITH (NOLOCK) mean nothing to the backends.
        std::size_t h = NextSolid(t_, a + 1);
        std::size_t close = NextSolid(t_, h + 1);
        if (h < t_.size() && close < t_.size() && IsP(t_[close], ')') &&
            (Is(t_[h], "nolock") || Is(t_[h], "rowlock") || Is(t_[h], "updlock") ||
             Is(t_[h], "readpast") || Is(t_[h], "holdlock")))
          replace(i, close + 1, Token{Tok::Space, ""});
      }
    }
  }

  // True when the call at `name` gives a text: a text function, or CONVERT/CAST to a text type.
  bool textCall(std::size_t name) const {
    static constexpr std::string_view kTextFunctions[] = {
        "ltrim", "rtrim", "trim", "upper", "lower", "substring", "substr", "left", "right", "replace",
        "str", "space", "replicate", "reverse", "stuff", "concat"};
    for (auto f : kTextFunctions)
      if (Is(t_[name], f)) return true;
    auto c = ParseCall(t_, name);
    if (!c || c->args.empty()) return false;
    if (Is(t_[name], "convert")) {
      std::size_t k = NextSolid(t_, c->args[0].first);
      return k < c->args[0].second && IsTextType(t_[k]);
    }
    if (Is(t_[name], "cast")) {
      for (std::size_t k = c->open + 1; k < c->close; ++k)
        if (Is(t_[k], "as")) {
          std::size_t ty = NextSolid(t_, k + 1);
          return ty < c->close && IsTextType(t_[ty]);
        }
    }
    return false;
  }

  // MSSQL "+" joins texts: a chain of "+" at one level with a text operand (a literal or a call
  // that gives a text) becomes "||". Columns alone carry no type here, so a + b stays a sum.
  void concat() {
    struct Chain {
      std::vector<std::size_t> plus;
      bool text = false;
      bool call = false;  // the parentheses of a function call, not a group
    };
    std::vector<Chain> stack(1);
    bool operand = false;  // the last solid token ended an operand
    auto close = [&](Chain& c) {
      if (c.text)
        for (auto p : c.plus) t_[p].text = "||";
      bool call = c.call;
      c = Chain{};
      c.call = call;
    };
    for (std::size_t i = 0; i < t_.size(); ++i) {
      const Token& tk = t_[i];
      if (Blank(tk)) continue;
      if (IsP(tk, '(')) {
        auto prev = PrevSolid(t_, i);
        bool fn = prev && t_[*prev].kind == Tok::Word &&
                  (!Keyword(t_[*prev]) || Is(t_[*prev], "left") || Is(t_[*prev], "right"));
        if (fn && textCall(*prev)) stack.back().text = true;
        stack.push_back(Chain{});
        stack.back().call = fn;
        operand = false;
      } else if (IsP(tk, ')')) {
        bool groupText = stack.back().text && !stack.back().call;
        close(stack.back());
        if (stack.size() > 1) stack.pop_back();
        if (groupText) stack.back().text = true;
        operand = true;
      } else if (IsP(tk, '+') && operand) {
        stack.back().plus.push_back(i);
        operand = false;
      } else if (IsP(tk, '.')) {
        operand = false;
      } else if (tk.kind == Tok::String) {
        stack.back().text = true;
        operand = true;
      } else if ((tk.kind == Tok::Word && !Keyword(tk)) || tk.kind == Tok::Number || tk.kind == Tok::Quoted) {
        operand = true;
      } else {
        close(stack.back());
        operand = false;
      }
    }
    for (auto& c : stack) close(c);
  }

  // CONVERT, DATEADD and DATEDIFF, innermost first so that nested calls are already rewritten.
  void composite() {
    for (std::size_t i = t_.size(); i-- > 0;) {
      const Token& tk = t_[i];
      bool convert = Is(tk, "convert"), add = Is(tk, "dateadd"), diff = Is(tk, "datediff");
      if (!convert && !add && !diff) continue;
      auto c = ParseCall(t_, i);
      if (!c) continue;
      auto arg = [&](std::size_t k) { return Join(t_, c->args[k].first, c->args[k].second); };
      std::optional<std::string> out;
      if (convert && (c->args.size() == 2 || c->args.size() == 3)) {
        std::vector<Token> type(t_.begin() + static_cast<long>(c->args[0].first),
                                t_.begin() + static_cast<long>(c->args[0].second));
        std::optional<std::string> style;
        if (c->args.size() == 3) style = arg(2);
        out = ConvertCall(type, arg(1), style, d_);
      } else if (add && c->args.size() == 3) {
        out = DateAddCall(arg(0), arg(1), arg(2), d_);
      } else if (diff && c->args.size() == 3) {
        out = DateDiffCall(arg(0), arg(1), arg(2), d_);
      }
      if (out) replace(i, c->close + 1, W(*out));
    }
  }

  // PostgreSQL: LIKE ignores letter case (as with SQLite and MSSQL's default collation), and runs
  // under the "C" collation, since the case-insensitive column collation cannot match patterns.
  void likes() {
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (!Is(t_[i], "like")) continue;
      t_[i].text = "ILIKE";
      std::size_t p = NextSolid(t_, i + 1);
      if (p < t_.size() && t_[p].kind == Tok::String) {
        t_.insert(t_.begin() + static_cast<long>(p + 1),
                  {Token{Tok::Space, " "}, W("COLLATE"), Token{Tok::Space, " "}, Token{Tok::Quoted, "\"C\""}});
      }
    }
  }

  // col <type> ... IDENTITY(seed, step) ... -> an auto-numbered integer primary key
  void identity() {
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (!Is(t_[i], "identity")) continue;
      std::size_t a = NextSolid(t_, i + 1);
      if (a >= t_.size() || !IsP(t_[a], '(')) continue;
      // Start of the column definition: after the "(" or "," that opens it at this depth.
      int depth = 0;
      std::size_t start = i;
      bool found = false;
      while (start > 0) {
        --start;
        if (IsP(t_[start], ')')) ++depth;
        else if (IsP(t_[start], '(')) {
          if (depth == 0) { found = true; break; }
          --depth;
        } else if (IsP(t_[start], ',') && depth == 0) { found = true; break; }
      }
      if (!found) continue;
      std::size_t name = NextSolid(t_, start + 1);
      if (name >= i) continue;
      // End of the column definition: the "," or ")" that closes it at this depth.
      depth = 0;
      std::size_t end = i;
      for (; end < t_.size(); ++end) {
        if (IsP(t_[end], '(')) ++depth;
        else if (IsP(t_[end], ')')) {
          if (depth == 0) break;
          --depth;
        } else if (IsP(t_[end], ',') && depth == 0) break;
      }
      bool big = false;
      for (std::size_t k = name; k < i; ++k) big = big || Is(t_[k], "bigint");
      Token col = t_[name];
      std::string def = pg() ? std::string(big ? "BIGINT" : "INTEGER") + " GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                             : "INTEGER PRIMARY KEY AUTOINCREMENT";
      t_.erase(t_.begin() + static_cast<long>(name), t_.begin() + static_cast<long>(end));
      t_.insert(t_.begin() + static_cast<long>(name), {col, Token{Tok::Space, " "}, W(def)});
      i = name + 2;
    }
  }

  // A statement that defines tables; a function's or trigger's types are the backend's own.
  bool ddl() const {
    std::size_t f = NextSolid(t_, 0);
    if (f >= t_.size() || !(Is(t_[f], "create") || Is(t_[f], "alter"))) return false;
    std::size_t k = NextSolid(t_, f + 1);
    if (k < t_.size() && Is(t_[k], "or")) k = NextSolid(t_, NextSolid(t_, k + 1) + 1);  // OR REPLACE
    return k >= t_.size() || !(Is(t_[k], "function") || Is(t_[k], "procedure") || Is(t_[k], "trigger"));
  }

  // PostgreSQL names of the MSSQL column types that it does not know.
  void postgresType(Token& tk) const {
    struct Map {
      std::string_view from, to;
    };
    static constexpr Map kTypes[] = {
        {"image", "bytea"}, {"varbinary", "bytea"}, {"binary", "bytea"}, {"nvarchar", "varchar"},
        {"nchar", "char"}, {"ntext", "text"}, {"datetime", "timestamp(3)"}, {"datetime2", "timestamp(3)"},
        {"smalldatetime", "timestamp(3)"}, {"money", "numeric(19,4)"}, {"smallmoney", "numeric(10,4)"},
        {"bit", "smallint"}, {"tinyint", "smallint"}, {"uniqueidentifier", "varchar(36)"}, {"float", "double precision"}};
    for (const auto& m : kTypes)
      if (Is(tk, m.from)) tk.text = m.to;
  }

  void types() {
    if (!ddl()) return;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].kind != Tok::Word) continue;
      auto prev = PrevSolid(t_, i);
      bool typePos = prev && (t_[*prev].kind == Tok::Word || t_[*prev].kind == Tok::Quoted) &&
                     !Is(t_[*prev], "table") && !Is(t_[*prev], "add") && !Is(t_[*prev], "column");
      if (!typePos) continue;
      // CAST(x AS type) keeps its type; a collation name is no type.
      if (Is(t_[*prev], "as") || Is(t_[*prev], "collate")) continue;
      bool text = IsTextType(t_[i]);
      // (max) is no size for the backends.
      std::size_t a = NextSolid(t_, i + 1);
      if (a < t_.size() && IsP(t_[a], '(')) {
        std::size_t m = NextSolid(t_, a + 1);
        std::size_t c = NextSolid(t_, m + 1);
        if (m < t_.size() && c < t_.size() && Is(t_[m], "max") && IsP(t_[c], ')'))
          t_.erase(t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(c + 1));
      }
      if (pg()) postgresType(t_[i]);
      else if (Is(t_[i], "image") || Is(t_[i], "varbinary") || Is(t_[i], "binary")) t_[i].text = "BLOB";
      // MSSQL compares texts without regard to letter case by default; makers' conditions
      // (PageName='mainpage') rely on it, so text columns get the same collation here.
      if (text) {
        std::size_t end = i + 1;
        std::size_t open = NextSolid(t_, end);
        if (open < t_.size() && IsP(t_[open], '(')) {
          std::size_t close = open;
          while (close < t_.size() && !IsP(t_[close], ')')) ++close;
          if (close < t_.size()) end = close + 1;
        }
        std::size_t after = NextSolid(t_, end);
        if (after < t_.size() && Is(t_[after], "collate")) continue;
        insert(end, W(pg() ? " COLLATE torvan_ci" : " COLLATE NOCASE"));
        i = end;
      }
    }
  }

  // The row count of TOP n PERCENT: n percent of the select's rows, rounded up as MSSQL does;
  // `rows` is the select without its ORDER BY.
  std::string percentLimit(const std::string& percent, const std::string& rows) const {
    if (pg())
      return "(SELECT CAST(CEIL(COUNT(*) * (" + percent + ") / 100.0) AS bigint) FROM (" + rows + ") AS top_rows)";
    return "(SELECT CAST(c AS INTEGER) + (c > CAST(c AS INTEGER)) FROM (SELECT COUNT(*) * (" + percent +
           ") / 100.0 AS c FROM (" + rows + ")))";
  }

  // The text of the select that starts at `from` and ends before `to`, without a trailing ORDER BY.
  std::string withoutOrder(std::size_t from, std::size_t to) const {
    int depth = 0;
    for (std::size_t k = from; k < to; ++k) {
      if (IsP(t_[k], '(')) ++depth;
      else if (IsP(t_[k], ')')) --depth;
      else if (depth == 0 && Is(t_[k], "order")) {
        std::size_t by = NextSolid(t_, k + 1);
        if (by < to && Is(t_[by], "by")) return Join(t_, from, k);
      }
    }
    return Join(t_, from, to);
  }

  // SELECT [DISTINCT] TOP n [PERCENT] ... -> SELECT [DISTINCT] ... LIMIT n, at the end of that
  // select (the ")" closing its sub-query or the end of its statement).
  void top() {
    struct Pending {
      int depth;
      std::string limit;
      bool percent;
      std::size_t select;  // index of the SELECT token
    };
    std::vector<Pending> pending;
    int depth = 0;
    auto flush = [&](int atDepth, std::size_t pos) -> std::size_t {
      std::size_t inserted = 0;
      while (!pending.empty() && pending.back().depth == atDepth) {
        const Pending& p = pending.back();
        std::string limit = p.percent ? percentLimit(p.limit, withoutOrder(p.select, pos)) : p.limit;
        t_.insert(t_.begin() + static_cast<long>(pos),
                  {Token{Tok::Space, " "}, W("LIMIT"), Token{Tok::Space, " "}, W(limit)});
        pending.pop_back();
        inserted += 4;
      }
      return inserted;
    };
    for (std::size_t i = 0; i < t_.size(); ++i) {
      const Token& tk = t_[i];
      if (IsP(tk, '(')) {
        ++depth;
      } else if (IsP(tk, ')')) {
        i += flush(depth, i);
        --depth;
      } else if (IsP(tk, ';') && depth == 0) {
        i += flush(0, i);
      } else if (Is(tk, "select")) {
        std::size_t k = NextSolid(t_, i + 1);
        if (k < t_.size() && (Is(t_[k], "distinct") || Is(t_[k], "all"))) k = NextSolid(t_, k + 1);
        if (k >= t_.size() || !Is(t_[k], "top")) continue;
        std::size_t v = NextSolid(t_, k + 1);
        std::size_t last = v;
        std::string limit;
        if (v < t_.size() && t_[v].kind == Tok::Number) {
          limit = t_[v].text;
        } else if (v < t_.size() && IsP(t_[v], '(')) {
          std::size_t num = NextSolid(t_, v + 1);
          std::size_t close = NextSolid(t_, num + 1);
          if (num >= t_.size() || close >= t_.size() || !IsP(t_[close], ')')) continue;
          limit = t_[num].text;
          last = close;
        } else {
          continue;
        }
        std::size_t after = NextSolid(t_, last + 1);
        bool percent = after < t_.size() && Is(t_[after], "percent");
        if (percent) last = after;
        std::size_t stop = last + 1;
        if (stop < t_.size() && t_[stop].kind == Tok::Space) ++stop;
        t_.erase(t_.begin() + static_cast<long>(k), t_.begin() + static_cast<long>(stop));
        pending.push_back({depth, limit, percent, i});
      }
    }
    std::size_t end = t_.size();
    // Keep a trailing ";" (and blanks) after the limit.
    while (end > 0 && (Blank(t_[end - 1]) || IsP(t_[end - 1], ';'))) --end;
    flush(0, end);
  }

  // Calls `each(first, end)` for every statement: its first solid token and the ";" or end after it.
  template <class Each>
  void statements(Each each) {
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= t_.size(); ++i) {
      if (i < t_.size() && IsP(t_[i], '(')) ++depth;
      else if (i < t_.size() && IsP(t_[i], ')')) --depth;
      if (i == t_.size() || (IsP(t_[i], ';') && depth == 0)) {
        std::size_t first = NextSolid(t_, start);
        std::size_t before = t_.size();
        if (first < i) each(first, i);
        // The rewrite may have changed the statement's length; continue after it.
        i += t_.size() - before;
        start = i + 1;
      }
    }
  }

  // SELECT cols INTO name FROM … -> CREATE TABLE name AS SELECT cols FROM … (TEMP for #name).
  void selectInto() {
    statements([&](std::size_t first, std::size_t end) {
      if (!Is(t_[first], "select")) return;
      int depth = 0;
      for (std::size_t k = first; k < end; ++k) {
        if (IsP(t_[k], '(')) ++depth;
        else if (IsP(t_[k], ')')) --depth;
        else if (depth == 0 && Is(t_[k], "from")) return;
        else if (depth == 0 && Is(t_[k], "into")) {
          std::size_t name = NextSolid(t_, k + 1);
          if (name >= end || (t_[name].kind != Tok::Word && t_[name].kind != Tok::Quoted)) return;
          std::size_t last = name;
          // schema.table
          while (last + 2 < end && IsP(t_[last + 1], '.') &&
                 (t_[last + 2].kind == Tok::Word || t_[last + 2].kind == Tok::Quoted))
            last += 2;
          std::string target = Join(t_, name, last + 1);
          bool temp = target.size() > 1 && target[1] == '#';
          std::size_t stop = last + 1;
          if (stop < end && t_[stop].kind == Tok::Space) ++stop;
          t_.erase(t_.begin() + static_cast<long>(k), t_.begin() + static_cast<long>(stop));
          insert(first, W(std::string(temp ? "CREATE TEMP TABLE " : "CREATE TABLE ") + target + " AS "));
          return;
        }
      }
    });
  }

  // EXEC('text') runs the text; EXEC name args calls a function on PostgreSQL as
  // SELECT * FROM name(args). SQLite has no procedures, so there it fails as written.
  void exec() {
    statements([&](std::size_t first, std::size_t end) {
      if (!Is(t_[first], "exec") && !Is(t_[first], "execute")) return;
      std::size_t n = NextSolid(t_, first + 1);
      if (n >= end) return;
      if (IsP(t_[n], '(')) {
        std::size_t lit = NextSolid(t_, n + 1);
        std::size_t close = NextSolid(t_, lit + 1);
        if (lit < end && t_[lit].kind == Tok::String && close < end && IsP(t_[close], ')') &&
            NextSolid(t_, close + 1) >= end) {
          std::string inner = TranslateSql(LiteralValue(t_[lit]), d_);
          t_.erase(t_.begin() + static_cast<long>(first), t_.begin() + static_cast<long>(close + 1));
          insert(first, W(inner));
        }
        return;
      }
      if (!pg() || (t_[n].kind != Tok::Word && t_[n].kind != Tok::Quoted)) return;
      std::size_t last = n;
      while (last + 2 < end && IsP(t_[last + 1], '.') && (t_[last + 2].kind == Tok::Word || t_[last + 2].kind == Tok::Quoted))
        last += 2;
      // Named arguments (@p = v) and OUTPUT parameters have no plain positional form.
      for (std::size_t k = last + 1; k < end; ++k)
        if ((t_[k].kind == Tok::Word && t_[k].text[0] == '@') || Is(t_[k], "output") || Is(t_[k], "out")) return;
      std::string call = "SELECT * FROM " + Join(t_, n, last + 1) + "(" + util::Trim(Join(t_, last + 1, end)) + ")";
      t_.erase(t_.begin() + static_cast<long>(first), t_.begin() + static_cast<long>(end));
      insert(first, W(call));
    });
  }

  // PostgreSQL numbers its placeholders: "?" becomes $1, $2, ….
  void placeholders() {
    for (auto& tk : t_)
      if (IsP(tk, '?')) tk.text = "$" + std::to_string(nextPlaceholder_++);
  }
};

Parameterized Translator::bind() {
  Parameterized p;
  std::size_t first = NextSolid(t_, 0);
  bool ok = first < t_.size() && (Is(t_[first], "select") || Is(t_[first], "insert") || Is(t_[first], "update") ||
                                  Is(t_[first], "delete"));
  // Statements that hold placeholders already, or more than one statement, keep their literals.
  for (std::size_t i = 0; ok && i < t_.size(); ++i) {
    const Token& tk = t_[i];
    if ((tk.kind == Tok::Punct && (tk.text == "?" || tk.text[0] == '$' || tk.text == ":")) ||
        (tk.kind == Tok::Word && (tk.text[0] == '@' || tk.text[0] == '$' || tk.text.find('$') != std::string::npos)) ||
        (IsP(tk, ';') && NextSolid(t_, i + 1) < t_.size()))
      ok = false;
  }
  if (ok) {
    // In a query only literals after its FROM: literals of the result columns name them.
    bool select = Is(t_[first], "select");
    bool afterFrom = !select;
    int depth = 0, valuesDepth = -1;
    bool values = false;
    for (std::size_t i = first; i < t_.size() && p.values.size() < kMaxBound; ++i) {
      Token& tk = t_[i];
      if (IsP(tk, '(')) {
        ++depth;
        if (values) valuesDepth = depth;
        values = false;
        continue;
      }
      if (IsP(tk, ')')) {
        if (depth == valuesDepth) valuesDepth = -1;
        --depth;
        continue;
      }
      if (Is(tk, "values")) values = true;
      if (select && depth == 0 && Is(tk, "from")) afterFrom = true;
      bool integer = !pg() && tk.kind == Tok::Number && AllDigits(tk.text) && tk.text.size() <= 18;
      if (!afterFrom || (tk.kind != Tok::String && !integer)) continue;
      auto prev = PrevSolid(t_, i);
      std::size_t next = NextSolid(t_, i + 1);
      if (!prev) continue;
      const Token& pt = t_[*prev];
      bool compared = IsP(pt, '=') || IsP(pt, '<') || IsP(pt, '>') || Is(pt, "like") || Is(pt, "ilike");
      bool listed = depth == valuesDepth && (IsP(pt, '(') || IsP(pt, ','));
      bool alone = next >= t_.size() || IsP(t_[next], ',') || IsP(t_[next], ')') || IsP(t_[next], ';') ||
                   ClauseWord(t_[next]);
      if (!(compared || listed) || !alone) continue;
      p.values.push_back({integer, integer ? tk.text : LiteralValue(tk)});
      tk = Token{Tok::Punct, pg() ? "$" + std::to_string(nextPlaceholder_++) : "?"};
    }
  }
  p.sql = Join(t_, 0, t_.size());
  return p;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name, Dialect dialect) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += dialect == Dialect::Postgres ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  }
  out += '"';
  return out;
}

std::string TranslateSql(std::string_view mssql, Dialect dialect) { return Translator(mssql, dialect).run(); }

Parameterized TranslateAndBind(std::string_view mssql, Dialect dialect) {
  Translator t(mssql, dialect);
  t.rewrite();
  return t.bind();
}

std::vector<std::string> SplitStatements(std::string_view sql, bool dollarQuotes) {
  auto toks = Tokenize(sql, Dialect::Sqlite, dollarQuotes);
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= toks.size(); ++i) {
    if (i < toks.size() && !IsP(toks[i], ';')) continue;
    bool solid = false;
    for (std::size_t k = start; k < i; ++k) solid = solid || !Blank(toks[k]);
    if (solid) out.push_back(Join(toks, start, i));
    start = i + 1;
  }
  return out;
}

}  // namespace torvan::dataserver
