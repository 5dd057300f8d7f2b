/*
 * Pulls single values, objects and arrays out of JSON text by searching for a quoted key and
 * reading on from the colon after it. The three getters share that key search, and the object and
 * array getters then count brackets to find where the piece ends. They leave the text's last
 * character out of the scan, while the splitter, which takes no key, scans its trimmed text to the
 * very end. A missing key gives empty text from the value getter but kNotAJson from the other two,
 * so callers must test for them differently.
 */
#include "util/json_scan.h"

#include "util/text.h"

namespace torvan::util {
namespace {

constexpr auto npos = std::string_view::npos;

// Position just after `"key"` and the following ':', or npos.
std::size_t AfterKeyColon(std::string_view key, std::string_view json) {
  std::string quoted = "\"" + std::string(key) + "\"";
  auto p = json.find(quoted);
  if (p == npos) return npos;
  auto c = json.find(':', p + quoted.size());
  return c == npos ? npos : c + 1;
}

// Index one past the bracket that closes the one at `open`, scanning no further than `limit`;
// npos when it is not closed before the limit.
std::size_t MatchClose(std::string_view s, std::size_t open, std::size_t limit, char o, char c) {
  // `open` must index an `o` bracket, so that the depth is 1 before a closing one is met. For
  // "{a{b}}" from 0 the depth runs 1, 2, 1, 0 and the result is 6.
  int depth = 0;
  for (std::size_t i = open; i < limit; ++i) {
    if (s[i] == o) {
      ++depth;
    } else if (s[i] == c && --depth == 0) {
      return i + 1;
    }
  }
  return npos;
}

}  // namespace

std::string GetJsonValue(std::string_view key, std::string_view json) {
  auto i = AfterKeyColon(key, json);
  if (i == npos || json.empty()) return {};
  // The text's last character is never read.
  const std::size_t limit = json.size() - 1;
  while (i < limit && json[i] == ' ') ++i;
  if (i >= limit) return {};
  std::size_t j;
  if (json[i] == '"') {
    std::size_t start = i + 1;
    if (start < limit && json[start] == '{') {
      for (j = start; j < limit; ++j)
        if (json[j] == '}' && json[j + 1] == '"') break;
    } else {
      for (j = start; j < limit && json[j] != '"'; ++j) {
      }
    }
    return std::string(json.substr(start, j - start));
  }
  // An unquoted value ends at a comma or closing brace: key n in {"n": 12, "m": 3} gives 12.
  for (j = i; j < limit && json[j] != ',' && json[j] != '}'; ++j) {
  }
  return std::string(json.substr(i, j - i));
}

std::string GetJsonObject(std::string_view key, std::string_view json) {
  auto i = AfterKeyColon(key, json);
  if (i == npos) return std::string(kNotAJson);
  auto open = json.find('{', i);
  if (open == npos) return std::string(kNotAJson);
  const std::size_t limit = json.empty() ? 0 : json.size() - 1;
  auto end = MatchClose(json, open, limit, '{', '}');
  // An object not closed before the limit is returned as far as the limit, not refused.
  return std::string(json.substr(open, (end == npos ? limit : end) - open));
}

std::string GetJsonArray(std::string_view key, std::string_view json) {
  auto i = AfterKeyColon(key, json);
  if (i == npos) return std::string(kNotAJson);
  auto open = json.find('[', i);
  if (open == npos) return std::string(kNotAJson);
  const std::size_t limit = json.empty() ? 0 : json.size() - 1;
  auto end = MatchClose(json, open, limit, '[', ']');
  // `end` is one past the closing bracket, so one less leaves the bracket out: [1,[2,3]] gives
  // 1,[2,3].
  std::size_t stop = end == npos ? limit : end - 1;
  if (stop <= open) return {};
  return std::string(json.substr(open + 1, stop - open - 1));
}

void SplitJsonObjects(TextList& list, std::string_view json) {
  // The trimmed copy is made before the list is cleared, so `json` may view text that the list
  // itself holds.
  std::string text = Trim(json);
  list.clear();
  std::string_view s = text;
  std::size_t pos = 0;
  while (true) {
    auto open = s.find('{', pos);
    if (open == npos) break;
    auto end = MatchClose(s, open, s.size(), '{', '}');
    if (end == npos) {
      list.add(std::string(s.substr(open)));
      break;
    }
    list.add(std::string(s.substr(open, end - open)));
    // Going on after the closing brace skips nested objects: [{"a":{"b":1}},{"c":2}] gives two
    // entries.
    pos = end;
  }
}

}  // namespace torvan::util
