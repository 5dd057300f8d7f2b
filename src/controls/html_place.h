#pragma once
// Values placed into HTML that the maker wrote (list-view templates, link labels): what the maker
// wrote keeps its markup, a value that goes into it is escaped for the place it lands in, so data
// shows as data and never becomes markup, an event handler or a script address.

#include <cstddef>
#include <string>
#include <string_view>

namespace torvan::controls {

// True when a link address may be followed: its scheme is http, https, mailto or tel, or it has
// none (a relative address). The scheme is read after dropping every control and space character
// and ignoring letter case, as browsers read it.
bool IsAllowedUrl(std::string_view url);
// The address when it is allowed, else `refused`: "#" for a link (it goes nowhere),
// "about:blank" for a frame.
std::string SafeUrl(std::string_view url, std::string_view refused = "#");
// The address a URL or PDF frame loads: a refused one loads an empty page.
std::string SafeFrameUrl(std::string_view url);

enum class HtmlContext {
  Text,            // element content (comments and RCDATA included)
  Tag,             // inside a tag, outside any attribute value
  AttributeValue,  // inside an attribute value
  Script,          // the body of a <script> element
  Style,           // the body of a <style> element
};

struct HtmlPlace {
  HtmlContext context = HtmlContext::Text;
  std::string attribute;    // AttributeValue: the attribute's name in lower case
  char quote = 0;           // AttributeValue: '"', '\'' or 0 when unquoted
  std::string valueBefore;  // AttributeValue: the value up to the place; Script: the script so far
};

// An HTML tokenizer reduced to what decides the place of the next character: text, tag,
// attribute value (with its name, quote and text so far), script or style body. It is fed piece
// by piece, so a text built in pieces is read once.
class HtmlScanner {
 public:
  void Feed(std::string_view text);
  // The place of the next character.
  HtmlPlace Place() const;

 private:
  enum class State {
    Data, TagOpen, TagName, EndTag, BeforeAttr, AttrName, AfterAttrName, BeforeValue, ValueDq,
    ValueSq, ValueUq, Markup, MarkupDash, Comment, Bogus, Raw
  };

  void Step(char c);
  void EndStartTag();
  void StartAttribute(char c);

  State state_ = State::Data;
  std::string tag_;    // the element whose tag is read or whose raw body follows
  std::string attr_;   // the attribute whose name or value is read
  std::string text_;   // the attribute value or the raw body so far
  std::size_t rawMatch_ = 0;  // characters of "</" + tag_ seen at the end of a raw body
  int dashes_ = 0;            // "-" just before the current character in a comment
};

// Where position `pos` of `html` lies, read the way an HTML parser reads the text before it.
HtmlPlace PlaceAt(std::string_view html, std::size_t pos);

// `value` escaped for `place`: HTML-escaped in text and quoted attribute values (every
// non-alphanumeric character as a character reference when unquoted); in an event handler, a
// javascript: address or a script, a JavaScript string literal's content when the place is inside
// one and a quoted literal otherwise (plain numbers stay numbers); at the start of a link address,
// refused ("#") unless IsAllowedUrl; inside a tag, only letters, digits, "_", "-" and ".".
std::string PlaceValue(const HtmlPlace& place, std::string_view value);

// Replaces every occurrence of `placeholder` in `html` by `value` escaped for its place.
void FillPlaceholder(std::string& html, std::string_view placeholder, std::string_view value);

}  // namespace torvan::controls
