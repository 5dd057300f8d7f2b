/*
 * Folds, compares, searches, trims and converts text without regard to the locale. The number
 * parsers trim first, demand that the whole remaining text be used up, and report failure as
 * nullopt; the Def forms build on them and turn that failure into the caller's default.
 */
#include "util/text.h"

#include <charconv>
#include <cstdlib>

namespace torvan::util {

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Tries each start position with SameText, so the cost can grow with the size of hay times that of
// needle. An empty needle is found at `from` itself unless that lies past the end.
std::size_t FindText(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (SameText(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// The cast matters where char is signed: UTF-8 bytes of 128 and up would be negative and get
// trimmed as blanks.
static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

// Takes off the sign, then the base prefix, and reads the rest as unsigned, so a second sign
// fails: "-$10" gives -16, "--5" gives nothing. "0x" without digits stays decimal and fails at the
// x.
std::optional<std::int64_t> TryStrToInt(std::string_view s) {
  std::string t = Trim(s);
  std::string_view v = t;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  if (!v.empty() && v[0] == '$') {
    base = 16;
    v.remove_prefix(1);
  } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  if (v.empty()) return std::nullopt;
  std::uint64_t u = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), u, base);
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  // Only decimal text is range-checked here; hex digits may fill all 64 bits, so
  // "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 10 && u > static_cast<std::uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return std::nullopt;
  auto r = static_cast<std::int64_t>(u);
  return neg ? -r : r;
}

int StrToIntDef(std::string_view s, int def) {
  auto v = TryStrToInt(s);
  // A number that parses but does not fit an int, such as "3000000000", also gives the default.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return def;
  return static_cast<int>(*v);
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) {
  auto v = TryStrToInt(s);
  return v ? *v : def;
}

std::optional<double> TryStrToFloat(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return std::nullopt;
  std::string_view v = t;
  // from_chars accepts a leading minus but no plus.
  if (v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // from_chars refuses "inf"/"nan" forms only under some flags; reject them explicitly.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  double d = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // Catches leftovers, such as the second point in "1.5.2", and numbers out of range, such as
  // "1e999".
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  return d;
}

double StrToFloatDef(std::string_view s, double def) {
  auto v = TryStrToFloat(s);
  return v ? *v : def;
}

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

}  // namespace torvan::util
