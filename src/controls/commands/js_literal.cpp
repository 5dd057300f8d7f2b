#include "controls/commands/js_literal.h"

#include "util/text.h"

namespace torvan::controls {
namespace {

// "</script" (any letter case) and "<!--" change how an HTML parser reads a script element.
bool StartsMarkup(std::string_view s) {
  return s.starts_with("<!--") || util::StartsWithText(s, "</script");
}

}  // namespace

std::string JsLiteral(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '<':
        out += StartsMarkup(value.substr(i)) ? "\\x3c" : "<";
        break;
      default:
        // U+2028 and U+2029 end a string literal in older JavaScript engines.
        if (static_cast<unsigned char>(c) == 0xe2 && i + 2 < value.size() &&
            static_cast<unsigned char>(value[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(value[i + 2]) == 0xa8 ||
             static_cast<unsigned char>(value[i + 2]) == 0xa9)) {
          out += static_cast<unsigned char>(value[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace torvan::controls
