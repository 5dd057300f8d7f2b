#pragma once
// The "@" + design name substitution of command texts, apart from where the values come from: the
// caller supplies the macro replacement and the value lookup, so the rules (escapes, delimiters,
// the page -2 rule, the SQL form and the bound on self-referencing values) are testable alone.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace torvan::controls {

inline constexpr std::string_view kNotFound = "ZUV_NULL";

// A reference name ends before one of these (or at the end of the text).
bool IsReferenceDelimiter(char c);

// Doubles every single quote: the form of values inserted into SQL texts.
std::string DoubleQuotes(std::string_view value);

struct SubstitutionHooks {
  // Macro replacement in place; `sqlForm` asks for inserted share values with doubled quotes.
  std::function<void(std::string& text, bool sqlForm)> macros;
  // The value of a reference name, or kNotFound when it names nothing.
  std::function<std::string(std::string_view name)> value;
  // When set, writes a value for where it goes: `text` still holds the reference, at `at`.
  std::function<std::string(std::string_view text, std::size_t at, std::string_view value)> place;
};

// Bounds that keep a value referring to itself (directly or through others) from growing or
// repeating without end. When one is reached the substitution stops: references not yet resolved
// stay in the text as written.
inline constexpr std::size_t kMaxReferenceReplacements = 10000;
inline constexpr std::size_t kMaxSubstitutedLength = 8u << 20;
inline constexpr std::size_t kMaxMacroWork = 64u << 20;  // characters handed to macro passes
inline constexpr std::size_t kMaxReplaceWork = 64u << 20;  // characters moved by replacements

// The same bounds as one value, so that a caller that only explores the rules (a fuzz target) can
// run them with smaller figures.
struct SubstitutionLimits {
  std::size_t replacements = kMaxReferenceReplacements;
  std::size_t length = kMaxSubstitutedLength;
  std::size_t macroWork = kMaxMacroWork;
  std::size_t replaceWork = kMaxReplaceWork;
};

struct SubstitutionStats {
  std::size_t replacements = 0;
  bool bounded = false;  // a bound stopped the substitution
};

// Replaces macros and "@" references in `text` in place. For page -2 only the macros run and "\@"
// is left as "<VYX>".
SubstitutionStats SubstituteReferences(std::string& text, int pageCount,
                                       const SubstitutionHooks& hooks, bool sqlForm = false,
                                       const SubstitutionLimits& limits = {});

}  // namespace torvan::controls
