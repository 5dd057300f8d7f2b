#pragma once
// Small text helpers shared by every subsystem: ASCII case folding, trimming and the lenient
// number conversions that page definitions and scripts rely on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvan::util {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);

// Equality with ASCII letters folded; other bytes (UTF-8 included) compare exactly.
bool SameText(std::string_view a, std::string_view b);
// Hash and equality of texts with ASCII letters folded, for unordered containers that are looked
// up by string_view without building a key.
struct FoldHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
    return h;
  }
};
struct FoldEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};
bool StartsWithText(std::string_view s, std::string_view prefix);  // letter case ignored
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
// Position of needle in hay with ASCII letters folded, or npos.
std::size_t FindText(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Removes leading and trailing characters of code 32 or below.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Whole-text decimal integer (optional sign, surrounding blanks allowed, "$" hex accepted);
// anything else gives the default.
std::optional<std::int64_t> TryStrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);
// Decimal number with optional fraction and exponent, '.' as the decimal separator.
std::optional<double> TryStrToFloat(std::string_view s);
double StrToFloatDef(std::string_view s, double def);

std::string IntToStr(std::int64_t v);

}  // namespace torvan::util
