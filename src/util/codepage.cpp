/*
 * Converts texts between UTF-8, UTF-16, iconv code pages and raw byte texts. One strict UTF-8
 * decoder serves the UTF-8 readers here, so they agree on what counts as one character and one bad
 * byte. Code page work goes through a descriptor cache private to each thread and a shared loop
 * that lets its caller choose the replacement for bad input. The ANSI code page name is the one
 * process-wide state; a mutex guards it and it is read anew for each conversion.
 */
#include "util/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace torvan::util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::mutex& codePageMutex() {
  static std::mutex m;
  return m;
}

// The reference may be used only while codePageMutex() is held; AnsiCodePage() therefore hands out
// a copy.
std::string& codePageName() {
  static std::string name(kDefaultAnsiCodePage);
  return name;
}

// Decodes one UTF-8 character at s[i]; returns the code point and advances i. Invalid input
// (bad lead byte, bad continuation, overlong form, surrogate, above U+10FFFF) gives U+FFFD and
// consumes one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(). E4 BD A0 gives 4, then 4 << 6 | 3D, then that << 6 | 20,
  // which is U+4F60.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 could only begin overlong forms and F5 to FF only values above U+10FFFF, so they are
  // refused as lead bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the bytes after it are decoded afresh: E4 41 42 gives
      // U+FFFD, "A", "B".
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte lets through, such as E0 80 80, which
  // decodes to 0 instead of at least 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Does not check for surrogates or values above U+10FFFF; callers must pass a valid code point.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv descriptors keep state and must not be shared between threads, so each thread keeps
// its own, keyed by (to, from).
iconv_t converter(const std::string& to, const std::string& from) {
  thread_local std::map<std::pair<std::string, std::string>, IconvHandle> cache;
  auto key = std::make_pair(to, from);
  auto it = cache.find(key);
  if (it == cache.end()) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // One side is UTF-8 in the calls made here, so the message names the other one. A failed
      // open is not cached.
      throw CodecError("unknown code page \"" + (to == "UTF-8" ? from : to) +
                       "\" (iconv cannot convert it; use a name from `iconv -l`, e.g. GBK)");
    }
    it = cache.emplace(std::move(key), IconvHandle(cd)).first;
  }
  // The cache keeps ownership, so callers must not close the descriptor or pass it to another
  // thread.
  iconv_t cd = static_cast<iconv_t>(it->second.get());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
  return cd;
}

// Runs iconv over the whole input. When a piece of input cannot be converted, `onBad` is called
// with the remaining input; it appends a replacement and returns how many bytes to skip.
template <typename OnBad>
std::string convert(iconv_t cd, std::string_view in, OnBad onBad) {
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char buf[4096];
  std::size_t pos = 0;
  while (pos < in.size()) {
    char* inPtr = const_cast<char*>(in.data() + pos);
    std::size_t inLeft = in.size() - pos;
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // errno is saved at once, before the append below can change it.
    const int err = errno;
    out.append(buf, static_cast<std::size_t>(outPtr - buf));
    pos = in.size() - inLeft;
    if (r != static_cast<std::size_t>(-1)) continue;
    // The output buffer is full, which is no error: the loop goes on from pos, and the descriptor
    // must keep its state, so it is not reset here.
    if (err == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (incomplete sequence at the end).
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // onBad must return at least 1, or the loop would never end.
    pos += onBad(out, in.substr(pos));
  }
  // Flush any pending shift state.
  char* outPtr = buf;
  std::size_t outLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buf, static_cast<std::size_t>(outPtr - buf));
  return out;
}

std::string toCodePage(std::string_view utf8, const std::string& codePage) {
  iconv_t cd = converter(codePage, "UTF-8");
  return convert(cd, utf8, [](std::string& out, std::string_view rest) -> std::size_t {
    // An unmappable three-byte character gives one "?", while a character cut off at the end gives
    // one for each byte left.
    out += '?';
    std::size_t i = 0;
    decodeUtf8(rest, i);  // skip one character (one byte when invalid)
    return i;
  });
}

std::string fromCodePage(std::string_view bytes, const std::string& codePage) {
  iconv_t cd = converter("UTF-8", codePage);
  return convert(cd, bytes, [](std::string& out, std::string_view) -> std::size_t {
    appendUtf8(out, kReplacement);
    return 1;
  });
}

}  // namespace

void SetAnsiCodePage(std::string_view name) {
  std::string n(name);
  // Both directions are tried before the name is stored, so a failure leaves the old code page in
  // force.
  converter(n, "UTF-8");  // throws when unknown
  converter("UTF-8", n);
  std::lock_guard lock(codePageMutex());
  codePageName() = std::move(n);
}

std::string AnsiCodePage() {
  std::lock_guard lock(codePageMutex());
  return codePageName();
}

std::string ToAnsi(std::string_view utf8) { return toCodePage(utf8, AnsiCodePage()); }
std::string FromAnsi(std::string_view bytes) { return fromCodePage(bytes, AnsiCodePage()); }

std::string ToCodePage(std::string_view utf8, std::string_view codePage) {
  return toCodePage(utf8, std::string(codePage));
}
std::string FromCodePage(std::string_view bytes, std::string_view codePage) {
  return fromCodePage(bytes, std::string(codePage));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Counts an invalid byte as one unit, as Utf8ToUtf16 does, so the result equals the length of that
// conversion.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < utf8.size()) n += decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    if (decodeUtf8(s, i) == kReplacement && i - start != 3) return false;  // U+FFFD itself is 3 bytes
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) appendUtf8(out, decodeUtf8(s, i));
  return out;
}

std::string ByteTextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // The cast keeps bytes above 127 from turning negative: byte E9 must become U+00E9, written C3
  // A9.
  for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Utf8ToByteText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // U+4F60 becomes byte 60, and a character above U+FFFF gives two bytes, one for each surrogate.
  for (char16_t u : Utf8ToUtf16(utf8)) out += static_cast<char>(u & 0xFF);
  return out;
}

bool FitsByteText(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Invalid UTF-8 is refused too, because it decodes to U+FFFD.
    if (decodeUtf8(utf8, i) > 0xFF) return false;
  }
  return true;
}

}  // namespace torvan::util
