/*
 * Cuts SQL text into tokens in one left-to-right pass and supplies the helpers that step over
 * those tokens, pair parentheses and split call arguments. Tokenize must run first, and the
 * helpers then work on indexes into its list, which go stale once tokens are inserted or erased.
 * Blanks and comments stay in the list, so Join can rebuild the statement; what changes on the way
 * is the N before a literal and the form of quoted names.
 */
#include "dataserver/sql_tokens.h"

#include <algorithm>
#include <cctype>

#include "util/text.h"

namespace torvan::dataserver::sql {

namespace {
// Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one word. With '@' and '#' as
// starters, @@identity and #tmp are single words too.
bool WordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '@' || c == '#' || c >= 0x80; }
bool WordChar(unsigned char c) { return WordStart(c) || std::isdigit(c) || c == '$'; }

// End of a quoted run starting at `i` (the opening quote), doubled quotes kept inside.
std::size_t QuotedEnd(std::string_view s, std::size_t i, char q) {
  std::size_t j = i + 1, n = s.size();
  while (j < n) {
    // For 'a''b' the scan meets the quote at 2, sees its twin at 3 and jumps to 4, then ends at 6,
    // just past the closing quote. An unclosed run extends to the end of the text.
    if (s[j] == q) {
      if (j + 1 < n && s[j + 1] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return n;
}

// The end of PostgreSQL's dollar-quoted text starting at `i` ($$…$$ or $tag$…$tag$, as function
// bodies are written), or npos when no such quote starts there ($1 is a placeholder).
std::size_t DollarQuoteEnd(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j < s.size() && (std::isalpha(static_cast<unsigned char>(s[j])) || s[j] == '_'))
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
  if (j >= s.size() || s[j] != '$') return std::string_view::npos;
  // The tag includes both dollar signs, so $fn$ is closed by another $fn$ and a $$ inside the body
  // does not end it.
  const std::string_view tag = s.substr(i, j + 1 - i);
  const std::size_t close = s.find(tag, j + 1);
  return close == std::string_view::npos ? s.size() : close + tag.size();
}
}  // namespace

std::vector<Token> Tokenize(std::string_view s, Dialect dialect, bool dollarQuotes) {
  std::vector<Token> out;
  // About one token in three characters, so that a usual statement never regrows the list (a long
  // text grows it as it goes, since a literal may be most of it).
  out.reserve(std::min<std::size_t>(s.size() / 3 + 4, 256));
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // The order of the tests below matters: N' must be tried before words, or the N would become a
    // word of its own, and comment openers before single punctuation.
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
      // N'...' is a Unicode literal in MSSQL; every text of both backends is Unicode already.
      if (c != '\'') ++i;
      j = QuotedEnd(s, i, '\'');
      out.push_back({Tok::String, std::string(s.substr(i, j - i))});
    } else if (auto end = c == '$' && dollarQuotes ? DollarQuoteEnd(s, i) : std::string_view::npos;
               end != std::string_view::npos) {
      // Kept whole and, like a comment, left alone by every rewrite: a body is PostgreSQL's own.
      j = end;
      out.push_back({Tok::Comment, std::string(s.substr(i, j - i))});
    } else if (c == '"') {
      j = QuotedEnd(s, i, '"');
      // A lone quote at the end of the text gives j - i == 1, where subtracting 2 would wrap
      // around.
      std::string_view inner = s.substr(i + 1, j - i >= 2 ? j - i - 2 : 0);
      if (dialect == Dialect::Postgres) {
        std::string name;
        // Doubled quotes are undone first because QuoteIdentifier doubles them again: a""b becomes
        // a"b here and "a""b" in the token.
        for (std::size_t k = 0; k < inner.size(); ++k) {
          name += inner[k];
          if (inner[k] == '"') ++k;
        }
        out.push_back({Tok::Quoted, QuoteIdentifier(name, dialect)});
      } else {
        out.push_back({Tok::Quoted, std::string(s.substr(i, j - i))});
      }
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
      out.push_back({Tok::Quoted, QuoteIdentifier(name, dialect)});
    } else if (WordStart(c)) {
      while (j < n && WordChar(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::Word, std::string(s.substr(i, j - i))});
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      // Letters are taken along, so 1e5 and 0x1F are one token, while 1e-5 becomes three.
      out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
    } else {
      // Operators are split into characters: <= is '<' followed by '='.
      out.push_back({Tok::Punct, std::string(1, static_cast<char>(c))});
      j = i + 1;
    }
    i = j;
  }
  return out;
}

std::string Join(const std::vector<Token>& toks, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < toks.size(); ++i) out += toks[i].text;
  return out;
}

// Only Word tokens match, so a column quoted as [order] is not mistaken for the keyword.
bool Is(const Token& t, std::string_view word) { return t.kind == Tok::Word && util::SameText(t.text, word); }
// The size check matters after rewrites: a '+' whose text became "||" is still Punct but matches
// no single character.
bool IsP(const Token& t, char p) { return t.kind == Tok::Punct && t.text.size() == 1 && t.text[0] == p; }

std::size_t NextSolid(const std::vector<Token>& toks, std::size_t i) {
  while (i < toks.size() && Blank(toks[i])) ++i;
  return i;
}

// Looks strictly before `i`, whereas NextSolid may return `i` itself.
std::optional<std::size_t> PrevSolid(const std::vector<Token>& toks, std::size_t i) {
  while (i > 0) {
    --i;
    if (!Blank(toks[i])) return i;
  }
  return std::nullopt;
}

std::size_t Matching(const std::vector<Token>& toks, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < toks.size(); ++i) {
    if (IsP(toks[i], '(')) ++depth;
    else if (IsP(toks[i], ')') && --depth == 0) return i;
  }
  return toks.size();
}

std::optional<CallArgs> ParseCall(const std::vector<Token>& toks, std::size_t name) {
  CallArgs c;
  c.open = NextSolid(toks, name + 1);
  if (c.open >= toks.size() || !IsP(toks[c.open], '(')) return std::nullopt;
  c.close = Matching(toks, c.open);
  if (c.close >= toks.size()) return std::nullopt;
  int depth = 0;
  std::size_t start = c.open + 1;
  for (std::size_t i = c.open + 1; i < c.close; ++i) {
    // Only commas at depth 0 split: f(a, g(b, c)) gives two arguments, whose ranges keep their
    // surrounding blanks.
    if (IsP(toks[i], '(')) ++depth;
    else if (IsP(toks[i], ')')) --depth;
    else if (IsP(toks[i], ',') && depth == 0) {
      c.args.emplace_back(start, i);
      start = i + 1;
    }
  }
  // f() has no arguments, but after a comma the last range is added even when empty, so f(a,) has
  // two.
  if (NextSolid(toks, start) < c.close || !c.args.empty()) c.args.emplace_back(start, c.close);
  return c;
}

std::string LiteralValue(const Token& t) {
  std::string out;
  std::string_view s = t.text;
  if (s.size() < 2) return out;
  s = s.substr(1, s.size() - 2);
  for (std::size_t k = 0; k < s.size(); ++k) {
    out += s[k];
    if (s[k] == '\'') ++k;
  }
  return out;
}

bool IsTextType(const Token& t) {
  return Is(t, "char") || Is(t, "varchar") || Is(t, "nchar") || Is(t, "nvarchar") || Is(t, "text") || Is(t, "ntext");
}

}  // namespace torvan::dataserver::sql
