/*
 * Breaks SQL scripts into single statements, reads table and column names out of them, and builds
 * the literals and definition texts that are stored. It is a light scanner, not an SQL parser: the
 * helpers move a position through the text and recognise only keywords, names, quotes and
 * parentheses. A script goes through SplitSqlStatements first, because ParseCreateTable and
 * InsertTarget expect one statement with its comments already removed. No state is kept between
 * calls, and input that does not fit gives an empty result instead of an exception.
 */
#include "apploader/sql_script.h"

#include <cctype>

#include "util/text.h"

namespace torvan::apploader {

namespace {

// The cast is needed because isalnum is undefined for negative char values. Bytes from 0x80 up
// count as name characters, so a UTF-8 name is not cut in the middle.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Removes one level of [..] or ".." quoting from a name.
std::string Unquote(std::string_view name) {
  if (name.size() >= 2 && ((name.front() == '[' && name.back() == ']') ||
                           (name.front() == '"' && name.back() == '"'))) {
    name = name.substr(1, name.size() - 2);
  }
  return std::string(name);
}

// Reads a possibly quoted, possibly schema-qualified name at pos (after blanks) and returns its
// last part; empty when there is none.
std::string ReadName(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  // Overwritten for each part of a qualified name, so the last one wins: "[dbo].[Orders] (" gives
  // "dbo", then "Orders", and leaves pos just behind the closing bracket. A quote that is never
  // closed gives an empty name.
  std::string part;
  for (;;) {
    std::size_t start = pos;
    if (pos < s.size() && (s[pos] == '[' || s[pos] == '"')) {
      char close = s[pos] == '[' ? ']' : '"';
      std::size_t end = s.find(close, pos + 1);
      if (end == std::string_view::npos) return {};
      pos = end + 1;
      part = Unquote(s.substr(start, pos - start));
    } else {
      while (pos < s.size() && IsNameChar(s[pos])) ++pos;
      part = std::string(s.substr(start, pos - start));
    }
    if (pos < s.size() && s[pos] == '.' && !part.empty()) {
      ++pos;
      continue;
    }
    return part;
  }
}

// Consumes the keyword kw (letter case ignored, followed by a non-name character) at pos.
bool ReadKeyword(std::string_view s, std::size_t& pos, std::string_view kw) {
  // Works on a copy, so pos stays put when the keyword is missing. Callers can therefore try an
  // optional word and read on from the same place.
  std::size_t p = pos;
  while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  if (!util::StartsWithText(s.substr(p), kw)) return false;
  p += kw.size();
  // Without this test a longer word such as "CREATED" would pass for "CREATE".
  if (p < s.size() && IsNameChar(s[p])) return false;
  pos = p;
  return true;
}

// Splits the column list at commas outside parentheses and literals.
std::vector<std::string> SplitTopLevel(std::string_view body) {
  std::vector<std::string> parts;
  int depth = 0;
  // A doubled quote inside a literal needs no case of its own: the first one ends the literal and
  // the second starts it again, with no comma in between.
  bool quoted = false;
  std::string cur;
  for (char c : body) {
    if (quoted) {
      if (c == '\'') quoted = false;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(util::Trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  // The last definition has no comma behind it and is added here; a comma at the very end of the
  // list adds nothing.
  if (!util::Trim(cur).empty()) parts.push_back(util::Trim(cur));
  return parts;
}

// The keyword must be a whole word, so a column called CheckDate is still a column. A bracketed
// name such as [Index] does not match either, since it starts with "[".
bool IsConstraintLine(std::string_view def) {
  for (std::string_view kw : {"CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK", "INDEX"}) {
    std::size_t p = 0;
    if (ReadKeyword(def, p, kw)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitSqlStatements(std::string_view script) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string t = util::Trim(cur);
    if (!t.empty()) out.push_back(std::move(t));
    cur.clear();
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      for (; j < script.size(); ++j) {
        if (script[j] != close) continue;
        // '' inside a literal is a quote, not the end.
        if (close == '\'' && j + 1 < script.size() && script[j + 1] == '\'') {
          ++j;
          continue;
        }
        break;
      }
      // A quote that is never closed takes the rest of the script. The index is then set to the
      // last copied character, because the loop adds one.
      std::size_t end = j < script.size() ? j + 1 : script.size();
      cur.append(script.substr(i, end - i));
      i = end - 1;
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      std::size_t nl = script.find('\n', i);
      if (nl == std::string_view::npos) break;
      // The line break stays, as a blank does for a block comment below, so that the words on
      // either side of the comment do not run together.
      cur += '\n';
      i = nl;
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      std::size_t end = script.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      cur += ' ';
      i = end + 1;
    } else if (c == ';') {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

std::optional<TableDef> ParseCreateTable(std::string_view statement) {
  std::size_t pos = 0;
  if (!ReadKeyword(statement, pos, "CREATE") || !ReadKeyword(statement, pos, "TABLE")) return std::nullopt;
  TableDef table;
  table.name = ReadName(statement, pos);
  if (table.name.empty()) return std::nullopt;
  // The first "(" after the name and the last ")" of the statement enclose the column list;
  // parentheses of types and constraints lie between them.
  std::size_t open = statement.find('(', pos);
  std::size_t close = statement.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  for (const std::string& def : SplitTopLevel(statement.substr(open + 1, close - open - 1))) {
    if (def.empty() || IsConstraintLine(def)) continue;
    std::size_t p = 0;
    ColumnDef col;
    col.name = ReadName(def, p);
    while (p < def.size() && std::isspace(static_cast<unsigned char>(def[p]))) ++p;
    // The type runs to the first blank outside its parentheses.
    std::size_t start = p;
    // For "Price decimal(10, 2) NOT NULL" the blank after the comma is at depth 1 and is passed
    // over. The type becomes "decimal(10, 2)" and " NOT NULL" is left for the test below.
    int depth = 0;
    for (; p < def.size(); ++p) {
      char c = def[p];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) break;
    }
    col.type = def.substr(start, p - start);
    std::string rest = util::UpperCase(def.substr(p));
    // A column may be null unless its definition rules it out. IDENTITY and PRIMARY KEY imply NOT
    // NULL even when it is not written.
    col.nullable = rest.find("NOT NULL") == std::string::npos && rest.find("IDENTITY") == std::string::npos &&
                   rest.find("PRIMARY KEY") == std::string::npos;
    if (!col.name.empty()) table.columns.push_back(std::move(col));
  }
  return table;
}

std::string InsertTarget(std::string_view statement) {
  std::size_t pos = 0;
  if (!ReadKeyword(statement, pos, "INSERT")) return {};
  // The result is ignored on purpose: INTO is optional, and pos does not move when it is absent.
  ReadKeyword(statement, pos, "INTO");
  return ReadName(statement, pos);
}

std::string SqlText(std::string_view value) {
  std::string out = "N'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// A column Id of type int that may not be null gives "Id--int--not null--0". Breaks stand only
// between columns, so the text does not end with one.
std::string TableDefinitionText(const TableDef& table) {
  std::string out;
  for (const ColumnDef& c : table.columns) {
    if (!out.empty()) out += "\r\n";
    out += c.name + "--" + c.type + "--" + (c.nullable ? "null" : "not null") + "--0";
  }
  return out;
}

std::string NormalizeLineBreaks(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR takes a following LF with it, so a CR LF pair counts as one break and text already in
    // this form comes out unchanged.
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace torvan::apploader
