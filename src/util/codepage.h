#pragma once
// Texts inside the program are UTF-8 `std::string`. This header holds the conversions to and from
// the server's 8-bit "ANSI code page" (a process-wide setting, default GBK, through iconv), to and
// from UTF-16 (where lengths and positions count UTF-16 code units), and the byte-text helpers.
//
// Byte texts: a byte text is a text whose every character has a code 0-255 and stands for one
// byte (cipher input and output, Base64 payloads, file contents). Inside the program a byte text
// is a `std::string` of raw bytes, one byte per character - NOT UTF-8. Use ByteTextToUtf8 /
// Utf8ToByteText to cross between the two representations where a byte text must be shown or
// comes from an ordinary text.
//
// Malformed input never throws and never crashes here:
// - invalid UTF-8 reads as U+FFFD (one per offending byte);
// - a character the ANSI code page cannot represent becomes "?" (one per character), like the
//   default character of an 8-bit conversion; so does each invalid UTF-8 byte;
// - a byte sequence that is invalid in the ANSI code page reads as U+FFFD (one per byte);
// - unpaired UTF-16 surrogates become U+FFFD.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvan::util {

// Raised by the codec helpers where a caller must learn that an operation could not be done
// (unknown code page, invalid percent escape, unusable key, unreadable file).
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kDefaultAnsiCodePage = "GBK";

// Sets the server's ANSI code page by its iconv name ("GBK", "GB18030", "CP1252", ...). Meant to be
// called once at start, before sessions run. Throws CodecError when iconv does not know the name.
void SetAnsiCodePage(std::string_view name);
std::string AnsiCodePage();

// UTF-8 text -> bytes in the ANSI code page. Unmappable characters and invalid UTF-8 give "?".
std::string ToAnsi(std::string_view utf8);
// Bytes in the ANSI code page -> UTF-8 text. Invalid bytes give U+FFFD.
std::string FromAnsi(std::string_view bytes);

// The same conversions with an explicit iconv code page name (throws CodecError when unknown).
std::string ToCodePage(std::string_view utf8, std::string_view codePage);
std::string FromCodePage(std::string_view bytes, std::string_view codePage);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Number of UTF-16 code units of a UTF-8 text (the length the scripts see).
std::size_t Utf16Length(std::string_view utf8);

bool IsValidUtf8(std::string_view s);
// The text with every invalid UTF-8 byte replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);

// Byte text (raw bytes) -> UTF-8 text whose characters have the codes of the bytes (0-255).
std::string ByteTextToUtf8(std::string_view bytes);
// UTF-8 text -> byte text: each UTF-16 code unit becomes one byte. Characters above 255 are
// outside what a byte text holds; they keep only their low byte (the rule the cipher applies to
// its initialisation text). Use FitsByteText first where that must be refused.
std::string Utf8ToByteText(std::string_view utf8);
// True when every character of the UTF-8 text has a code below 256.
bool FitsByteText(std::string_view utf8);

}  // namespace torvan::util
