#include "dataserver/sql_translate.h"

#include <cctype>
#include <optional>
#include <vector>

#include "util/text.h"

namespace torvan::dataserver {

namespace {

enum class Tok { Space, Comment, String, Quoted, Word, Number, Punct };

struct Token {
  Tok kind;
  std::string text;
};

bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '@' || c == '#' || c >= 0x80; }
bool WordChar(unsigned char c) { return WordStart(c) || std::isdigit(c) || c == '$'; }

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t j = i;
    if (std::isspace(c)) {
      while (j < n && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::Space, std::string(s.substr(i, j - i))});
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (j < n && s[j] != '\n') ++j;
      out.push_back({Tok::Comment, std::string(s.substr(i, j - i))});
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      j = s.find("*/", i + 2);
      j = j == std::string_view::npos ? n : j + 2;
      out.push_back({Tok::Comment, std::string(s.substr(i, j - i))});
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
      // N'...' is a Unicode literal in MSSQL; every SQLite text is Unicode already.
      if (c != '\'') ++i;
      j = i + 1;
      while (j < n) {
        if (s[j] == '\'') {
          if (j + 1 < n && s[j + 1] == '\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.push_back({Tok::String, std::string(s.substr(i, j - i))});
    } else if (c == '"') {
      j = i + 1;
      while (j < n) {
        if (s[j] == '"') {
          if (j + 1 < n && s[j + 1] == '"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.push_back({Tok::Quoted, std::string(s.substr(i, j - i))});
    } else if (c == '[') {
      std::string name;
      j = i + 1;
      while (j < n) {
        if (s[j] == ']') {
          if (j + 1 < n && s[j + 1] == ']') {
            name += ']';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        name += s[j++];
      }
      out.push_back({Tok::Quoted, QuoteIdentifier(name)});
    } else if (WordStart(c)) {
      while (j < n && WordChar(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::Word, std::string(s.substr(i, j - i))});
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
    } else {
      out.push_back({Tok::Punct, std::string(1, static_cast<char>(c))});
      j = i + 1;
    }
    i = j;
  }
  return out;
}

bool Is(const Token& t, std::string_view word) {
  return t.kind == Tok::Word && util::SameText(t.text, word);
}
bool IsP(const Token& t, char p) { return t.kind == Tok::Punct && t.text.size() == 1 && t.text[0] == p; }
bool Blank(const Token& t) { return t.kind == Tok::Space || t.kind == Tok::Comment; }

// Index of the next token that is not blank, or toks.size().
std::size_t NextSolid(const std::vector<Token>& toks, std::size_t i) {
  while (i < toks.size() && Blank(toks[i])) ++i;
  return i;
}
std::optional<std::size_t> PrevSolid(const std::vector<Token>& toks, std::size_t i) {
  while (i > 0) {
    --i;
    if (!Blank(toks[i])) return i;
  }
  return std::nullopt;
}

Token W(std::string s) { return {Tok::Word, std::move(s)}; }

class Translator {
 public:
  explicit Translator(std::vector<Token> toks) : t_(std::move(toks)) {}

  std::string run() {
    functions();
    identity();
    types();
    top();
    std::string out;
    for (const auto& tk : t_) out += tk.text;
    return out;
  }

 private:
  std::vector<Token> t_;

  // Replaces tokens [from, to) by one token.
  void replace(std::size_t from, std::size_t to, Token with) {
    t_.erase(t_.begin() + static_cast<long>(from), t_.begin() + static_cast<long>(to));
    t_.insert(t_.begin() + static_cast<long>(from), std::move(with));
  }

  // Matches name ( ) and returns the index past ")".
  std::optional<std::size_t> emptyCall(std::size_t i) {
    std::size_t a = NextSolid(t_, i + 1);
    if (a >= t_.size() || !IsP(t_[a], '(')) return std::nullopt;
    std::size_t b = NextSolid(t_, a + 1);
    if (b >= t_.size() || !IsP(t_[b], ')')) return std::nullopt;
    return b + 1;
  }

  void functions() {
    for (std::size_t i = 0; i < t_.size(); ++i) {
      Token& tk = t_[i];
      if (tk.kind != Tok::Word) continue;
      std::size_t a = NextSolid(t_, i + 1);
      bool call = a < t_.size() && IsP(t_[a], '(');
      if (Is(tk, "getdate") || Is(tk, "getutcdate") || Is(tk, "sysdatetime")) {
        bool utc = Is(tk, "getutcdate");
        if (auto end = emptyCall(i))
          replace(i, *end, W(utc ? "(strftime('%Y-%m-%d %H:%M:%f','now'))"
                                 : "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))"));
      } else if (Is(tk, "newid")) {
        if (auto end = emptyCall(i))
          replace(i, *end,
                  W("(upper(substr(hex(randomblob(16)),1,8)||'-'||substr(hex(randomblob(16)),1,4)||'-4'||"
                    "substr(hex(randomblob(16)),1,3)||'-'||substr(hex(randomblob(16)),1,4)||'-'||"
                    "substr(hex(randomblob(16)),1,12)))"));
      } else if (Is(tk, "scope_identity")) {
        if (auto end = emptyCall(i)) replace(i, *end, W("last_insert_rowid()"));
      } else if (Is(tk, "@@identity")) {
        tk.text = "last_insert_rowid()";
      } else if (call && Is(tk, "isnull")) {
        tk.text = "ifnull";
      } else if (call && Is(tk, "len")) {
        tk.text = "length";
      } else if (Is(tk, "with") && call) {
        // Table hints such as WITH (NOLOCK) have no meaning for SQLite.
        std::size_t h = NextSolid(t_, a + 1);
        std::size_t close = NextSolid(t_, h + 1);
        if (h < t_.size() && close < t_.size() && IsP(t_[close], ')') &&
            (Is(t_[h], "nolock") || Is(t_[h], "rowlock") || Is(t_[h], "updlock") ||
             Is(t_[h], "readpast") || Is(t_[h], "holdlock")))
          replace(i, close + 1, Token{Tok::Space, ""});
      }
    }
  }

  // col <type> ... IDENTITY(seed, step) ... -> col INTEGER PRIMARY KEY AUTOINCREMENT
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
      Token col = t_[name];
      t_.erase(t_.begin() + static_cast<long>(name), t_.begin() + static_cast<long>(end));
      t_.insert(t_.begin() + static_cast<long>(name), {col, Token{Tok::Space, " "},
                                                       W("INTEGER PRIMARY KEY AUTOINCREMENT")});
      i = name + 2;
    }
  }

  bool ddl() const {
    std::size_t f = NextSolid(t_, 0);
    return f < t_.size() && (Is(t_[f], "create") || Is(t_[f], "alter"));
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
      if (Is(t_[i], "image") || Is(t_[i], "varbinary") || Is(t_[i], "binary")) t_[i].text = "BLOB";
      // (max) is no size for SQLite.
      std::size_t a = NextSolid(t_, i + 1);
      if (a < t_.size() && IsP(t_[a], '(')) {
        std::size_t m = NextSolid(t_, a + 1);
        std::size_t c = NextSolid(t_, m + 1);
        if (m < t_.size() && c < t_.size() && Is(t_[m], "max") && IsP(t_[c], ')'))
          t_.erase(t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(c + 1));
      }
      // MSSQL compares texts without regard to letter case by default; makers' conditions
      // (PageName='mainpage') rely on it, so text columns get the same collation here.
      if (Is(t_[i], "char") || Is(t_[i], "varchar") || Is(t_[i], "nchar") || Is(t_[i], "nvarchar") ||
          Is(t_[i], "text") || Is(t_[i], "ntext")) {
        std::size_t end = i + 1;
        std::size_t open = NextSolid(t_, end);
        if (open < t_.size() && IsP(t_[open], '(')) {
          std::size_t close = open;
          while (close < t_.size() && !IsP(t_[close], ')')) ++close;
          if (close < t_.size()) end = close + 1;
        }
        std::size_t after = NextSolid(t_, end);
        if (after < t_.size() && Is(t_[after], "collate")) continue;
        t_.insert(t_.begin() + static_cast<long>(end), W(" COLLATE NOCASE"));
        i = end;
      }
    }
  }

  // SELECT [DISTINCT] TOP n ... -> SELECT [DISTINCT] ... LIMIT n, at the end of that select (the
  // ")" closing its sub-query or the end of its statement).
  void top() {
    struct Pending {
      int depth;
      std::string limit;
    };
    std::vector<Pending> pending;
    int depth = 0;
    auto flush = [&](int atDepth, std::size_t pos) -> std::size_t {
      std::size_t inserted = 0;
      while (!pending.empty() && pending.back().depth == atDepth) {
        t_.insert(t_.begin() + static_cast<long>(pos), W(" LIMIT " + pending.back().limit));
        pending.pop_back();
        ++inserted;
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
        if (after < t_.size() && Is(t_[after], "percent")) continue;  // not supported; left to fail
        std::size_t stop = last + 1;
        if (stop < t_.size() && t_[stop].kind == Tok::Space) ++stop;
        t_.erase(t_.begin() + static_cast<long>(k), t_.begin() + static_cast<long>(stop));
        pending.push_back({depth, limit});
      }
    }
    std::size_t end = t_.size();
    // Keep a trailing ";" (and blanks) after the limit.
    while (end > 0 && (Blank(t_[end - 1]) || IsP(t_[end - 1], ';'))) --end;
    flush(0, end);
  }
};

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string TranslateSql(std::string_view mssql) { return Translator(Tokenize(mssql)).run(); }

}  // namespace torvan::dataserver
