#pragma once
// The tokens the SQL translation works on: blanks, comments, literals, quoted names, words,
// numbers and single punctuation characters, so that rewrites never look inside a literal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/sql_translate.h"

namespace torvan::dataserver::sql {

enum class Tok { Space, Comment, String, Quoted, Word, Number, Punct };

struct Token {
  Tok kind;
  std::string text;
};

// Brackets become double-quoted names of the dialect; N'…' becomes '…'. `dollarQuotes`: PostgreSQL's
// $$…$$ texts are read as one token each (a comment to the rewrites).
std::vector<Token> Tokenize(std::string_view s, Dialect dialect, bool dollarQuotes = false);
std::string Join(const std::vector<Token>& toks, std::size_t from, std::size_t to);

bool Is(const Token& t, std::string_view word);
bool IsP(const Token& t, char p);
inline bool Blank(const Token& t) { return t.kind == Tok::Space || t.kind == Tok::Comment; }

// Index of the next token that is not blank, or toks.size().
std::size_t NextSolid(const std::vector<Token>& toks, std::size_t i);
std::optional<std::size_t> PrevSolid(const std::vector<Token>& toks, std::size_t i);
// Index of the ")" matching the "(" at `open`, or toks.size().
std::size_t Matching(const std::vector<Token>& toks, std::size_t open);

// A call name(arg, arg, …): the "(" and ")" and each argument's token range [first, second).
struct CallArgs {
  std::size_t open = 0, close = 0;
  std::vector<std::pair<std::size_t, std::size_t>> args;
};
std::optional<CallArgs> ParseCall(const std::vector<Token>& toks, std::size_t name);

// The text of a string literal token without its quotes, doubled quotes undone.
std::string LiteralValue(const Token& t);

// MSSQL text types (char, varchar, nchar, nvarchar, text, ntext).
bool IsTextType(const Token& t);

}  // namespace torvan::dataserver::sql
