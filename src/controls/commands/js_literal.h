#pragma once
// Values placed inside the JavaScript string literals of emitted snippets.

#include <string>
#include <string_view>

namespace torvan::controls {

// The value escaped for a JavaScript string literal delimited by ' or ": backslash, both quotes,
// carriage return and line feed (and the two Unicode line separators) become backslash escapes,
// and the "<" of "</script" and "<!--" becomes "\x3c", so a snippet that ends up inside a script
// element cannot close it; every other character stays as it is, so the snippet keeps its
// structure whatever the value.
std::string JsLiteral(std::string_view value);

}  // namespace torvan::controls
