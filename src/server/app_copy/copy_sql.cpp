/*
 * Turns copied values and stored table definitions into text for the target database. Values are
 * protected by doubling their quotes, while names and types, which stand unquoted in a statement,
 * must match narrow patterns. BuildCreateTable applies both and returns at the first bad line with
 * the reason, so a partial statement never comes back.
 */
#include "server/app_copy/copy_sql.h"

#include <cctype>
#include <vector>

#include "util/items.h"
#include "util/text.h"
#include "util/text_list.h"

namespace torvan::server {

namespace {

bool IsTypeName(std::string_view type) {
  // A word, optionally with a size: nvarchar(50), decimal(18,2), nvarchar(max).
  std::size_t open = type.find('(');
  std::string_view word = type.substr(0, open);
  if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  for (unsigned char c : word)
    if (!std::isalnum(c) && c != '_') return false;
  if (open == std::string_view::npos) return true;
  if (type.back() != ')') return false;
  // The check for a closing bracket above keeps this length from going below zero. For
  // "decimal(18,2)" open is 7 and the size 13, which leaves the 4 characters "18,2".
  std::string_view size = type.substr(open + 1, type.size() - open - 2);
  if (util::SameText(size, "max")) return true;
  int commas = 0;
  bool digit = false;
  for (unsigned char c : size) {
    if (c == ',') {
      // A comma needs a digit before it and may occur once; "18," is refused at the end because
      // digit is false again.
      if (!digit || ++commas > 1) return false;
      digit = false;
    } else if (std::isdigit(c)) {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

std::string DoubledQuotesOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

std::string DoubleCopyQuotes(std::string_view text) {
  // Doubling every quote is what turning pairs into four quotes and lone quotes into two
  // amounts to, without a marker that a text could already contain.
  std::string s(text);
  util::ReplaceText(s, "<p>", "<P>", true);
  return DoubledQuotesOnly(s);
}

std::string QuotedKey(std::string_view key) { return "'" + DoubledQuotesOnly(key) + "'"; }

bool IsSqlIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 128 || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  // The unsigned type matters: as signed char, the bytes of a UTF-8 letter would be negative and
  // fail the 0x80 test.
  for (unsigned char c : name)
    if (!(c >= 0x80 || std::isalnum(c) || c == '_')) return false;
  return true;
}

util::Result<std::string> BuildCreateTable(std::string_view name, std::string_view definition) {
  using R = util::Result<std::string>;
  if (!IsSqlIdentifier(name)) return R::failure("表名不合法: " + std::string(name));
  std::vector<std::string> columns;
  for (const std::string& raw : util::TextList(std::string(definition))) {
    std::string line = util::Trim(raw);
    if (line.empty()) continue;
    std::size_t a = line.find("--");
    // "Price--decimal(18,2)--0" has a = 5 and b = 20 and becomes "Price decimal(18,2) null DEFAULT
    // '0'". Any later "--" stays part of the default.
    std::size_t b = a == std::string::npos ? a : line.find("--", a + 2);
    if (b == std::string::npos) return R::failure("字段定义不完整: " + line);
    std::string field = util::Trim(line.substr(0, a));
    std::string type = util::Trim(line.substr(a + 2, b - a - 2));
    std::string def = util::Trim(line.substr(b + 2));
    if (!IsSqlIdentifier(field)) return R::failure("字段名不合法: " + field);
    // The else keeps the two names apart: image becomes a text column, and only image1 becomes a
    // real image column.
    if (type == "image") type = "nvarchar(200)";
    else if (type == "image1") type = "image";
    if (!IsTypeName(type)) return R::failure("字段类型不合法: " + field + " " + type);
    std::string tail;
    if (def == "null") {
      tail = " null";
    } else if (def.find("getdate()") != std::string::npos) {
      // The one expression a definition may carry; anything around it would be statement text.
      if (def != "getdate()" && def != "(getdate())") return R::failure("默认值不合法: " + field + " " + def);
      tail = " null DEFAULT getdate()";
    } else {
      // An empty default ends up here too and gives DEFAULT ''.
      tail = " null DEFAULT '" + DoubledQuotesOnly(def) + "'";
    }
    columns.push_back(field + " " + type + tail);
  }
  std::string sql = "CREATE TABLE " + std::string(name) + "(\r\nTORVANBH int IDENTITY(1,1),\r\n" +
                    "TORVANRQ date null default getdate()";
  // Without fields the bracket closes right after TORVANRQ; otherwise the last column closes it.
  sql += columns.empty() ? ")" : ",";
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql += "\r\n" + columns[i] + (i + 1 == columns.size() ? ")" : ",");
  return sql;
}

}  // namespace torvan::server
