/*
 * Finds where in a piece of HTML the next character would land and escapes a value for that spot.
 * FillPlaceholder runs one HtmlScanner along the text, asks it for the place at each placeholder,
 * lets PlaceValue escape the value, and feeds the escaped result back so that the scanner stays in
 * step with the output. The scanner is a character-driven state machine whose tag, attribute and
 * text buffers carry over between calls. Script bodies and event handlers go through JsPlaced,
 * which reads the code before the place to learn whether a string literal is open.
 */
#include "controls/html_place.h"

#include <cstdio>

#include "controls/snippets.h"
#include "webui/config.h"

namespace torvan::controls {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }

// The address as a browser compares its scheme: no control or space characters, lower case.
std::string Normalised(std::string_view url) {
  std::string n;
  n.reserve(url.size());
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // "Java\tScript:" therefore comes out as "javascript:". The unsigned cast keeps non-ASCII
    // bytes above 0x7f instead of negative, so they are not dropped as control characters.
    if (u <= 0x20 || u == 0x7f) continue;
    n += Lower(c);
  }
  return n;
}

// The few character references a maker writes for quotes inside an event handler attribute.
std::string DecodeQuotes(std::string_view s) {
  // The references are spelled in lower case because they are compared with Normalised text;
  // "&QUOT;" matches as well.
  static constexpr std::pair<std::string_view, char> kRefs[] = {
      {"&quot;", '"'}, {"&#34;", '"'}, {"&#x22;", '"'}, {"&apos;", '\''}, {"&#39;", '\''},
      {"&#x27;", '\''}, {"&#96;", '`'}, {"&#x60;", '`'}, {"&amp;", '&'}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool decoded = false;
    if (s[i] == '&') {
      for (const auto& [ref, ch] : kRefs) {
        // Normalised drops spaces, so a slice that contains one gets shorter than the reference
        // and cannot match by accident.
        if (s.size() - i >= ref.size() && Normalised(s.substr(i, ref.size())) == ref) {
          out += ch;
          // Moving past the whole reference decodes one level only: "&amp;quot;" becomes "&quot;"
          // and is not decoded again.
          i += ref.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += s[i++];
  }
  return out;
}

// The string literal that JavaScript text `code` leaves open at its end ('\'', '"' or '`'), or 0.
char OpenJsString(std::string_view code) {
  // Holds the quote character of the literal being read, 0 outside one. For go('a', "b the single
  // quotes pair up and the double quote is returned.
  char quote = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quote != 0) {
      if (c == '\\') {
        // The escaped character is skipped, so \' does not close the literal.
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      const std::size_t eol = code.find('\n', i);
      // The text ends inside a comment, where quotes open nothing.
      if (eol == std::string_view::npos) return 0;
      i = eol;
    } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      const std::size_t close = code.find("*/", i + 2);
      if (close == std::string_view::npos) return 0;
      // Stops on the closing "/"; the loop's increment then steps past it.
      i = close + 1;
    }
  }
  return quote;
}

void AppendReference(std::string& out, unsigned char c, const char* format) {
  // The longest text written here is "&#127;", six characters and the terminator. A longer format
  // needs a larger buffer.
  char buf[12];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(c));
  out += buf;
}

// Accepts "-12" and "3.5"; refuses "", "-", ".5", "5.", "+1" and "1e3", which JsPlaced then writes
// as quoted strings.
bool IsPlainNumber(std::string_view v) {
  std::size_t i = v.starts_with('-') ? 1 : 0;
  const std::size_t digits = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < v.size() && v[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  return i == v.size() && v.size() <= 32;
}

// A value for the JavaScript text `code` at its end: inside a string literal its escaped content,
// elsewhere a whole literal. The escapes contain no quote, "<", ">" or "&", so the result is also
// safe inside an HTML attribute and a script body. In a template literal "$" is escaped (no
// ${…} substitution); in a javascript: address "%" too, which the browser would decode first.
std::string JsPlaced(std::string_view code, std::string_view value, bool inAddress = false) {
  // The quote found decides the form: inside a literal the quotes are already there, outside one
  // they are added here, unless the value is a plain number.
  const char quote = OpenJsString(code);
  if (quote == 0 && IsPlainNumber(value)) return std::string(value);
  std::string out;
  if (quote == 0) out += '"';
  for (char c : JsStringText(value)) {
    // "$" becomes \x24 and "%" becomes \x25, which JavaScript turns back into the same character
    // when it reads the string.
    if ((c == '$' && quote == '`') || (c == '%' && inAddress)) {
      AppendReference(out, static_cast<unsigned char>(c), "\\x%02x");
    } else {
      out += c;
    }
  }
  if (quote == 0) out += '"';
  return out;
}

bool IsEventAttribute(std::string_view name) { return name.size() > 2 && name.starts_with("on"); }

// Compares exactly, which relies on the scanner having stored the attribute name in lower case.
bool IsUrlAttribute(std::string_view name) {
  for (std::string_view a : {"href", "src", "action", "formaction", "xlink:href", "data", "poster",
                             "background", "cite", "ping"}) {
    if (name == a) return true;
  }
  return false;
}

// The text before a value in an address decides its scheme already.
bool SchemeDecided(std::string_view before) {
  // "https:" and "/page" are decided, but "java" is not: a value placed after it could still
  // complete a scheme.
  return Normalised(before).find_first_of(":/?#") != std::string::npos;
}

// Letters, digits and non-ASCII bytes as they are; every other byte as `format` spells it.
std::string EscapeAllButAlnum(std::string_view v, const char* format) {
  std::string out;
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through, so multi-byte UTF-8 characters stay whole.
    if (IsAlnum(c) || u >= 0x80) {
      out += c;
    } else {
      AppendReference(out, u, format);
    }
  }
  return out;
}

// An unquoted attribute value ends at any space or ">": every ASCII character but letters and
// digits goes in as a character reference.
std::string UnquotedAttribute(std::string_view v) { return EscapeAllButAlnum(v, "&#%u;"); }

// The space after the hex digits ends the escape: "1;2" becomes "1\3b 2", and the 2 is not read as
// a further hex digit.
std::string CssEscaped(std::string_view v) { return EscapeAllButAlnum(v, "\\%x "); }

// Characters are dropped, not escaped, because character references have no effect in tag or
// attribute names: "a b=c" becomes "abc".
std::string TagSafe(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (IsAlnum(c) || c == '_' || c == '-' || c == '.') out += c;
  }
  return out;
}

}  // namespace

void HtmlScanner::Feed(std::string_view text) {
  for (char c : text) Step(c);
}

HtmlPlace HtmlScanner::Place() const {
  HtmlPlace p;
  switch (state_) {
    case State::Data: case State::Markup: case State::MarkupDash: case State::Comment:
    case State::Bogus:
      p.context = HtmlContext::Text;
      break;
    case State::BeforeValue:
      p.context = HtmlContext::AttributeValue;
      // The value has not begun, so quote stays 0 and the value will be escaped as unquoted. text_
      // may still hold the previous attribute's value here and is not copied.
      p.attribute = attr_;
      break;
    case State::ValueDq: case State::ValueSq: case State::ValueUq:
      p.context = HtmlContext::AttributeValue;
      p.attribute = attr_;
      p.quote = state_ == State::ValueDq ? '"' : state_ == State::ValueSq ? '\'' : 0;
      p.valueBefore = text_;
      break;
    case State::Raw:
      // EndStartTag enters Raw for script and style alone, so anything but script is style.
      p.context = tag_ == "script" ? HtmlContext::Script : HtmlContext::Style;
      p.valueBefore = text_;
      break;
    default:
      p.context = HtmlContext::Tag;
  }
  return p;
}

// Runs at the ">" of a start tag. tag_ must survive it, because Raw matches the closing tag
// against that name, while text_ is emptied so the body starts fresh.
void HtmlScanner::EndStartTag() {
  text_.clear();
  state_ = tag_ == "script" || tag_ == "style" ? State::Raw : State::Data;
  rawMatch_ = 0;
}

void HtmlScanner::StartAttribute(char c) {
  state_ = State::AttrName;
  attr_.assign(1, Lower(c));
}

void HtmlScanner::Step(char c) {
  switch (state_) {
    case State::Data:
      if (c == '<') state_ = State::TagOpen;
      break;
    case State::TagOpen:
      if (IsAlpha(c)) {
        state_ = State::TagName;
        tag_.assign(1, Lower(c));
      } else if (c == '/') {
        state_ = State::EndTag;
      } else if (c == '!') {
        state_ = State::Markup;
      } else if (c == '?') {
        state_ = State::Bogus;
      } else if (c != '<') {
        // In "a < b" the space shows that "<" was plain text. A second "<" keeps the state
        // instead, so "<<b>" still opens a tag.
        state_ = State::Data;
      }
      break;
    case State::TagName:
      if (IsSpace(c) || c == '/') {
        state_ = State::BeforeAttr;
      } else if (c == '>') {
        EndStartTag();
      } else {
        tag_ += Lower(c);
      }
      break;
    case State::EndTag:
      if (c == '>') state_ = State::Data;
      break;
    case State::BeforeAttr:
      if (c == '>') {
        // Slashes are skipped in this state, so "<br/>" ends like any start tag.
        EndStartTag();
      } else if (!IsSpace(c) && c != '/') {
        StartAttribute(c);
      }
      break;
    case State::AttrName:
      if (IsSpace(c)) {
        state_ = State::AfterAttrName;
      } else if (c == '=') {
        state_ = State::BeforeValue;
      } else if (c == '>') {
        EndStartTag();
      } else if (c == '/') {
        state_ = State::BeforeAttr;
      } else {
        attr_ += Lower(c);
      }
      break;
    case State::AfterAttrName:
      if (c == '=') {
        state_ = State::BeforeValue;
      } else if (c == '>') {
        EndStartTag();
      } else if (c == '/') {
        state_ = State::BeforeAttr;
      } else if (!IsSpace(c)) {
        StartAttribute(c);
      }
      break;
    case State::BeforeValue:
      // Drops the text of the previous value before the first character of this one is kept.
      text_.clear();
      if (c == '"') {
        state_ = State::ValueDq;
      } else if (c == '\'') {
        state_ = State::ValueSq;
      } else if (c == '>') {
        EndStartTag();
      } else if (!IsSpace(c)) {
        state_ = State::ValueUq;
        // Unlike an opening quote, this character already belongs to the value.
        text_ += c;
      }
      break;
    case State::ValueDq: case State::ValueSq:
      if (c == (state_ == State::ValueDq ? '"' : '\'')) {
        state_ = State::BeforeAttr;
      } else {
        text_ += c;
      }
      break;
    case State::ValueUq:
      if (IsSpace(c)) {
        state_ = State::BeforeAttr;
      } else if (c == '>') {
        EndStartTag();
      } else {
        text_ += c;
      }
      break;
    case State::Markup:
      // "<!-" may begin a comment; other declarations, such as a doctype, run to the next ">".
      state_ = c == '-' ? State::MarkupDash : c == '>' ? State::Data : State::Bogus;
      break;
    case State::MarkupDash:
      dashes_ = 0;
      state_ = c == '-' ? State::Comment : c == '>' ? State::Data : State::Bogus;
      break;
    case State::Comment:
      // Tested before the count is updated, so dashes_ still describes the characters before this
      // one; "--->" closes the comment too.
      if (c == '>' && dashes_ >= 2) state_ = State::Data;
      dashes_ = c == '-' ? dashes_ + 1 : 0;
      break;
    case State::Bogus:
      if (c == '>') state_ = State::Data;
      break;
    case State::Raw: {
      text_ += c;
      // The body ends at "</" + its tag name, letter case ignored.
      const char expected = rawMatch_ == 0 ? '<' : rawMatch_ == 1 ? '/' : tag_[rawMatch_ - 2];
      if (Lower(c) == expected) {
        // For script this is reached after eight matched characters; EndTag then skips to the ">".
        if (++rawMatch_ == tag_.size() + 2) state_ = State::EndTag;
      } else {
        // A mismatching "<" may itself start the closing tag, as the second one does in
        // "<</script>".
        rawMatch_ = c == '<' ? 1 : 0;
      }
      break;
    }
  }
}

bool IsAllowedUrl(std::string_view url) {
  const std::string n = Normalised(url);
  const std::size_t end = n.find_first_of(":/?#");
  // A colon counts as the end of a scheme only when it comes before "/", "?" and "#", so "/a:b" is
  // relative and allowed, while ":x" has an empty scheme and is refused.
  if (end == std::string::npos || n[end] != ':') return true;
  const std::string_view scheme = std::string_view(n).substr(0, end);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::string SafeUrl(std::string_view url, std::string_view refused) {
  return std::string(IsAllowedUrl(url) ? url : refused);
}

std::string SafeFrameUrl(std::string_view url) { return SafeUrl(url, "about:blank"); }

HtmlPlace PlaceAt(std::string_view html, std::size_t pos) {
  HtmlScanner scanner;
  scanner.Feed(html.substr(0, pos));
  return scanner.Place();
}

std::string PlaceValue(const HtmlPlace& place, std::string_view value) {
  switch (place.context) {
    case HtmlContext::Text:
      return webui::HtmlEscape(value);
    case HtmlContext::Tag:
      return TagSafe(value);
    case HtmlContext::Script:
      return JsPlaced(place.valueBefore, value);
    case HtmlContext::Style:
      return CssEscaped(value);
    case HtmlContext::AttributeValue:
      break;
  }
  // The scanner keeps attribute text as written, so a quote spelled "&#39;" has to be decoded
  // before the JavaScript and scheme checks can see it.
  const std::string before = DecodeQuotes(place.valueBefore);
  std::string v(value);
  if (IsEventAttribute(place.attribute)) {
    v = JsPlaced(before, value);
  } else if (place.attribute == "srcdoc") {
    // The attribute's text is itself a document: escaped once for it, once for the attribute.
    v = webui::HtmlEscape(value);
  } else if (IsUrlAttribute(place.attribute)) {
    // Checked first because "javascript:" already decides the scheme. Otherwise the earlier text
    // and the value are judged together: "java" followed by "script:x" is refused.
    if (Normalised(before).starts_with("javascript:")) {
      v = JsPlaced(before, value, true);
    } else if (!SchemeDecided(before) && !IsAllowedUrl(std::string(before).append(value))) {
      v.assign(1, '#');  // as SafeUrl refuses a link
    }
  }
  // The HTML layer comes last, over whatever the branches above produced, since the browser
  // decodes the attribute before it reads the script or address.
  return place.quote != 0 ? webui::HtmlEscape(v) : UnquotedAttribute(v);
}

void FillPlaceholder(std::string& html, std::string_view placeholder, std::string_view value) {
  // An empty placeholder would match at every position without moving `from`, and the loop would
  // never end.
  if (placeholder.empty()) return;
  std::size_t p = html.find(placeholder);
  if (p == std::string::npos) return;
  // The place of each occurrence is read from the text as filled so far.
  HtmlScanner scanner;
  // Output goes to a separate string, so offsets into html stay valid and a placeholder that
  // occurs inside the value is not filled again.
  std::string out;
  std::size_t from = 0;
  for (; p != std::string::npos; p = html.find(placeholder, from)) {
    const std::string_view before = std::string_view(html).substr(from, p - from);
    scanner.Feed(before);
    out += before;
    const std::string placed = PlaceValue(scanner.Place(), value);
    // Feeds what was written, not the raw value: after href= it moves the scanner into the
    // unquoted value, so a second placeholder directly behind it sees the first one's text.
    scanner.Feed(placed);
    out += placed;
    from = p + placeholder.size();
  }
  out += std::string_view(html).substr(from);
  html = std::move(out);
}

}  // namespace torvan::controls
