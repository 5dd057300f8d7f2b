#include "controls/substitution.h"

#include "util/items.h"

namespace torvan::controls {
namespace {

constexpr std::string_view kEscapedAt = "<VYX>";
constexpr std::string_view kSkippedAt = "<ZUV>";

}  // namespace

bool IsReferenceDelimiter(char c) {
  switch (c) {
    case '[': case ']': case ' ': case '%': case ',': case ';': case '\'': case '+': case '-':
    case '*': case '/': case '|': case '(': case ')': case '>': case '<': case '#': case '@':
    case '&': case '\r': case '\n':
      return true;
    default:
      return false;
  }
}

std::string DoubleQuotes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

SubstitutionStats SubstituteReferences(std::string& result, int pageCount,
                                       const SubstitutionHooks& hooks, bool sqlForm,
                                       const SubstitutionLimits& limits) {
  // Worked on a copy, so a value that cannot be read leaves the caller's text as it was.
  std::string text = result;
  SubstitutionStats stats;
  std::size_t macroWork = text.size();
  if (hooks.macros) hooks.macros(text, sqlForm);
  util::ReplaceText(text, "\\@", kEscapedAt, true);
  if (pageCount == -2) {
    result = std::move(text);
    return stats;
  }

  // Every "@" before `from` has become a marker, so the first "@" of the text is found from there.
  std::size_t from = 0;
  std::size_t replaceWork = 0;
  for (;;) {
    const std::size_t p = text.find('@', from);
    if (p == std::string::npos) break;
    std::size_t end = p + 1;
    if (end < text.size()) ++end;  // the first character belongs to the name whatever it is
    while (end < text.size() && !IsReferenceDelimiter(text[end])) ++end;
    const std::string name = text.substr(p + 1, end - p - 1);

    std::string v = hooks.value ? hooks.value(name) : std::string(kNotFound);
    if (v == kNotFound) {
      text.replace(p, 1, kSkippedAt);
      from = p + kSkippedAt.size();
      continue;
    }
    // Each replacement moves the rest of the text (and placing reads the text before it):
    // bounding the total keeps a value that refers to itself many times from costing seconds.
    replaceWork += text.size() - p + v.size() + (hooks.place ? p : 0);
    if (stats.replacements >= limits.replacements ||
        text.size() - (end - p) + v.size() > limits.length || replaceWork > limits.replaceWork) {
      stats.bounded = true;
      break;
    }
    // Placed before its escaped "@"s become markers, which the escaping must not touch.
    if (hooks.place) v = hooks.place(text, p, v);
    util::ReplaceText(v, "\\@", kEscapedAt, true);
    if (sqlForm) v = DoubleQuotes(v);
    text.replace(p, end - p, v);
    ++stats.replacements;
    from = p;
    if (text.find('@', p) != std::string::npos && hooks.macros) {
      macroWork += text.size();
      if (macroWork > limits.macroWork) {
        stats.bounded = true;
        break;
      }
      // Text before p holds no "@", so no macro starts there and `from` stays valid.
      hooks.macros(text, sqlForm);
    }
  }
  util::ReplaceText(text, kEscapedAt, "@", true);
  util::ReplaceText(text, kSkippedAt, "@", true);
  result = std::move(text);
  return stats;
}

}  // namespace torvan::controls
