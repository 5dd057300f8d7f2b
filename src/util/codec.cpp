/*
 * Converts text and bytes to and from coded forms: a keyed hex scrambler, DES, hex, MD5, Base64
 * and URL escapes. The scrambler's default key and the key for saved lists come from one
 * process-wide CodecSettings guarded by a mutex, while the DES functions use the key they are
 * given. Those functions all run through DesCipher, and the Base64 ones through base64Encode or
 * Base64DecodeByteText. Bad DES keys, file errors, OpenSSL failures and broken URL escapes throw
 * CodecError; malformed hex or Base64 is tolerated or gives an empty result.
 */
#include "util/codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <mutex>

#include "util/paths.h"
#include "util/text_list.h"

namespace torvan::util {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

std::mutex& settingsMutex() {
  static std::mutex m;
  return m;
}

// Callers must hold settingsMutex() while they use the returned reference.
CodecSettings& settings() {
  static CodecSettings s;
  return s;
}

// Returns -1 for a character that is no hex digit; each caller decides whether that means zero, an
// empty result or an error.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "%1.2x" of Format: at least two upper-case digits.
void appendHexMin2(std::string& out, unsigned v) {
  char buf[16];
  int n = 0;
  // Digits are collected lowest first and written out backwards: 0x1A3 is stored as 3, A, 1. The
  // do loop runs once even for 0, which the padding then turns into "00".
  do {
    buf[n++] = kHexUpper[v & 0xF];
    v >>= 4;
  } while (v != 0);
  if (n < 2) buf[n++] = '0';
  while (n > 0) out += buf[--n];
}

void appendHex2(std::string& out, std::uint8_t b, const char* digits = kHexUpper) {
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

// Removes leading and trailing bytes of code 32 or below.
std::string_view trimBytes(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  // After DES decryption this also removes the padding, since its bytes have values 1 to 8. Blanks
  // and control bytes at the ends of the plain text go with it.
  return s.substr(a, b - a);
}

std::u16string scrambleKey(std::string_view key) {
  if (key.empty()) return Utf8ToUtf16(DefaultScrambleKey());
  return Utf8ToUtf16(key);
}

// ---- DES --------------------------------------------------------------------------------------

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// 24 key bytes for EDE3. Single DES runs as EDE3 with K1 = K2 = K3, which equals DES with K and
// needs no legacy provider.
std::array<unsigned char, 24> desKeyBytes(std::string_view key) {
  const std::u16string k = Utf8ToUtf16(key);
  std::array<unsigned char, 24> out{};
  const bool triple = k.size() == 24;
  // Length is counted in UTF-16 units. Exactly 24 select triple DES; any other length uses the
  // first 8, so a 16-character key counts only by its first half, and a shorter key is filled with
  // zero bytes.
  const std::size_t used = triple ? 24 : std::min<std::size_t>(8, k.size());
  for (std::size_t i = 0; i < used; ++i) {
    if (k[i] > 0xFF) {
      throw CodecError("DES key character " + std::to_string(i + 1) +
                       " has a code above 255; keys may only hold characters with codes 0-255");
    }
    out[i] = static_cast<unsigned char>(k[i]);
  }
  // Repeats the 8 bytes as K2 and K3; leaving them zero would give a different cipher from single
  // DES.
  if (!triple) {
    std::copy_n(out.begin(), 8, out.begin() + 8);
    std::copy_n(out.begin(), 8, out.begin() + 16);
  }
  return out;
}

// Unlike the key, the text is never refused: units after the eighth are ignored, missing ones are
// zero, and a code above 255 keeps its low byte, so U+0141 becomes 0x41.
std::array<unsigned char, 8> desIv(std::string_view ivText) {
  const std::u16string iv = Utf8ToUtf16(ivText);
  std::array<unsigned char, 8> out{};
  for (std::size_t i = 0; i < 8 && i < iv.size(); ++i) out[i] = static_cast<unsigned char>(iv[i] & 0xFF);
  return out;
}

std::string base64Encode(const unsigned char* data, std::size_t n) {
  // Four characters for each started group of 3 bytes: 5 bytes give 8. The NUL that
  // EVP_EncodeBlock adds falls on the string's own terminator, or is overwritten by the next
  // piece.
  std::string out(4 * ((n + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; feed large inputs in pieces of whole 3-byte groups.
  constexpr std::size_t kChunk = 3 * (1 << 20);
  std::size_t written = 0;
  for (std::size_t off = 0; off < n; off += kChunk) {
    const std::size_t len = std::min(kChunk, n - off);
    written += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data()) + written, data + off, static_cast<int>(len)));
  }
  out.resize(written);
  return out;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Works on bytes, so a non-ASCII character becomes one escape per UTF-8 byte: C3 A9 turns into
// "%C3%A9". A blank becomes "+", and encodeAt decides whether "@" is escaped.
std::string urlEncode(std::string_view text, bool encodeAt) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += ch;
    } else if (c == '@') {
      out += encodeAt ? "%40" : "@";
    } else if (c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' ||
               c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      appendHex2(out, c);
    }
  }
  return out;
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

void SetCodecSettings(const CodecSettings& s) {
  std::lock_guard lock(settingsMutex());
  settings() = s;
}

// Returns a copy made under the lock, so a caller can use it while another thread replaces the
// settings. Two calls in a row may still see different settings.
CodecSettings GetCodecSettings() {
  std::lock_guard lock(settingsMutex());
  return settings();
}

std::string FileKey() { return GetCodecSettings().fileKey; }
std::string DefaultScrambleKey() { return GetCodecSettings().defaultScrambleKey; }
std::string CipherDefaultKey() { return GetCodecSettings().cipherDefaultKey; }

// ---- scrambler --------------------------------------------------------------------------------

std::string ScrambleToHex(std::string_view text, std::string_view key) {
  const std::u16string k = scrambleKey(key);
  std::string bytes = ToAnsi(text);
  // The text ends at its first NUL, so nothing after it is encoded.
  if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  // The leading pair is the chain's starting value, 0, which UnscrambleFromHex reads back first.
  std::string out = "00";
  out.reserve(2 + bytes.size() * 2);
  unsigned v = 0;
  std::size_t kpos = 0;
  for (char ch : bytes) {
    const unsigned b = static_cast<unsigned char>(ch);
    const unsigned kc = k.empty() ? 0 : k[kpos];
    if (!k.empty()) kpos = (kpos + 1) % k.size();
    // Each value feeds into the next. With key "A" (65), "BB" gives 66 ^ 65 = 3, then (3 + 66) ^
    // 65 = 4, so the result is "000304".
    v = ((v + b) % 255) ^ kc;
    appendHexMin2(out, v);
  }
  return out;
}

std::string UnscrambleFromHex(std::string_view hex, std::string_view key) {
  const std::u16string k = scrambleKey(key);
  auto pairValue = [&](std::size_t i) -> unsigned {
    const int hi = hexValue(hex[i]);
    const int lo = hexValue(hex[i + 1]);
    // A pair with a bad digit counts as 0 instead of stopping the decoding.
    return (hi < 0 || lo < 0) ? 0u : static_cast<unsigned>(hi * 16 + lo);
  };
  if (hex.size() < 2) return {};
  unsigned v = pairValue(0);
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  std::size_t kpos = 0;
  // Starts after the leading pair; a single digit left over at the end is ignored.
  for (std::size_t i = 2; i + 1 < hex.size(); i += 2) {
    const unsigned c = pairValue(i);
    const unsigned kc = k.empty() ? 0 : k[kpos];
    if (!k.empty()) kpos = (kpos + 1) % k.size();
    const unsigned d = c ^ kc;
    // Undoes the sum modulo 255: with v = 200 and d = 45 the byte is 45 + 255 - 200 = 100. Equal
    // values give 255, not 0, because the encoder never passes a NUL.
    const unsigned plain = d > v ? d - v : d + 255 - v;
    bytes += static_cast<char>(plain & 0xFF);
    // The chain continues with the coded value, not the decoded one, so a damaged pair spoils only
    // its own byte and the next.
    v = c;
  }
  return FromAnsi(bytes);
}

void SaveScrambledList(const TextList& list, const std::filesystem::path& fileName) {
  const std::string content = ScrambleToHex(list.text(), FileKey());
  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (f) f.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the last check matters: buffered data may reach the disk only now, and a
  // failure then still sets the stream's error state.
  if (f) f.close();
  if (!f) throw CodecError("cannot write the file \"" + fileName.string() + "\"");
}

void LoadScrambledList(TextList& list, const std::filesystem::path& fileName) {
  const auto content = ReadFile(fileName);
  if (!content) throw CodecError("cannot read the file \"" + fileName.string() + "\"");
  // Needs the same FileKey as at saving; another key gives wrong text, not an error. The list is
  // untouched if the file could not be read.
  list.setText(UnscrambleFromHex(*content, FileKey()));
}

// ---- DES --------------------------------------------------------------------------------------

Bytes DesCipher(ByteSpan data, std::string_view key, std::string_view ivText, DesDirection direction) {
  const auto keyBytes = desKeyBytes(key);
  const auto iv = desIv(ivText);
  const bool encrypt = direction == DesDirection::kEncrypt;
  // The core never removes padding, and a trailing partial block cannot be deciphered.
  const std::size_t inLen = encrypt ? data.size() : data.size() / 8 * 8;
  if (!encrypt && inLen == 0) return {};

  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, keyBytes.data(), iv.data(),
                                encrypt ? 1 : 0) != 1) {
    throw CodecError("the DES cipher is not available in this OpenSSL library");
  }
  // Encryption pads by PKCS #5 (1-8 bytes of value n), which is what EVP's padding does.
  EVP_CIPHER_CTX_set_padding(ctx.get(), encrypt ? 1 : 0);
  // The spare 8 bytes hold the padding block: 16 bytes encrypt to 24, and empty input still gives
  // one block of 8.
  Bytes out(inLen + 8);
  std::size_t total = 0;
  constexpr std::size_t kChunk = 1 << 20;
  // EVP_CipherUpdate takes an int length, so large data goes in pieces. The context carries the
  // chaining from one piece to the next.
  for (std::size_t off = 0; off < inLen; off += kChunk) {
    const std::size_t len = std::min(kChunk, inLen - off);
    int outLen = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + total, &outLen, data.data() + off, static_cast<int>(len)) != 1) {
      throw CodecError("DES cipher operation failed");
    }
    total += static_cast<std::size_t>(outLen);
  }
  int outLen = 0;
  // Writes the last padded block when encrypting. When decrypting, padding is off and the input is
  // whole blocks, so nothing is added.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + total, &outLen) != 1) {
    throw CodecError("DES cipher operation failed");
  }
  total += static_cast<std::size_t>(outLen);
  out.resize(total);
  return out;
}

std::string DesEncryptTextToBase64(std::string_view byteText, std::string_view key, std::string_view ivText) {
  return Base64EncodeBytes(DesCipher(ToBytes(byteText), key, ivText, DesDirection::kEncrypt));
}

std::string DesEncryptTextToHex(std::string_view byteText, std::string_view key, std::string_view ivText) {
  return BytesToHex(DesCipher(ToBytes(byteText), key, ivText, DesDirection::kEncrypt));
}

std::string DesEncryptBytesToBase64(ByteSpan bytes, std::string_view key, std::string_view ivText) {
  return Base64EncodeBytes(DesCipher(bytes, key, ivText, DesDirection::kEncrypt));
}

// Returns the trimmed bytes as they are, without checking them as UTF-8; DesDecryptBytesToUTF8
// does the same and then passes them through SanitizeUtf8.
std::string DesDecryptText(std::string_view cipherByteText, std::string_view key, std::string_view ivText) {
  const Bytes plain = DesCipher(ToBytes(cipherByteText), key, ivText, DesDirection::kDecrypt);
  return std::string(trimBytes(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())));
}

std::string DesDecryptBytesToUTF8(ByteSpan bytes, std::string_view key, std::string_view ivText) {
  const Bytes plain = DesCipher(bytes, key, ivText, DesDirection::kDecrypt);
  return SanitizeUtf8(trimBytes(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())));
}

std::string DesDecryptBytesToUTF8(std::string_view cipherByteText, std::string_view key, std::string_view ivText) {
  return DesDecryptBytesToUTF8(ToBytes(cipherByteText), key, ivText);
}

// ---- hex --------------------------------------------------------------------------------------

std::string TextToHex(std::string_view text) {
  const std::u16string u = Utf8ToUtf16(text);
  std::string out;
  out.reserve(u.size() * 4);
  for (char16_t c : u) {
    appendHex2(out, static_cast<std::uint8_t>(c >> 8));
    appendHex2(out, static_cast<std::uint8_t>(c & 0xFF));
  }
  return out;
}

// Reverses TextToHex, not BytesToHex, which writes two digits per byte. One bad digit empties the
// whole result, while one to three digits left at the end are ignored.
std::string HexToText(std::string_view hex) {
  std::u16string u;
  u.reserve(hex.size() / 4);
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    unsigned v = 0;
    for (std::size_t j = i; j < i + 4; ++j) {
      const int d = hexValue(hex[j]);
      if (d < 0) return {};
      v = v * 16 + static_cast<unsigned>(d);
    }
    u += static_cast<char16_t>(v);
  }
  return Utf16ToUtf8(u);
}

std::string BytesToHex(std::string_view byteText) {
  std::string out;
  out.reserve(byteText.size() * 2);
  for (char c : byteText) appendHex2(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string BytesToHex(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) appendHex2(out, b);
  return out;
}

// ---- MD5 and Base64 ---------------------------------------------------------------------------

namespace {
std::array<unsigned char, 16> md5(std::string_view text) {
  std::array<unsigned char, 16> digest{};
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &len, EVP_md5(), nullptr) != 1 || len != 16) {
    throw CodecError("MD5 is not available in this OpenSSL library");
  }
  return digest;
}
}  // namespace

// Gives 32 lower-case digits, unlike the other hex functions here, which write upper case. Text
// comparisons with the result depend on that.
std::string MD5Hex(std::string_view text) {
  std::string out;
  for (unsigned char b : md5(text)) appendHex2(out, b, kHexLower);
  return out;
}

// Encodes the 16 raw digest bytes, not their hex text, so the result has 24 characters.
std::string MD5Base64(std::string_view text) {
  const auto d = md5(text);
  return base64Encode(d.data(), d.size());
}

// The text goes through ToAnsi first, so it must be read back with Base64DecodeText, which applies
// FromAnsi; Base64DecodeByteText returns the bytes unconverted.
std::string Base64EncodeText(std::string_view text) { return Base64EncodeBytes(std::string_view(ToAnsi(text))); }

std::string Base64DecodeText(std::string_view b64) { return FromAnsi(Base64DecodeByteText(b64)); }

std::string Base64EncodeBytes(ByteSpan bytes) { return base64Encode(bytes.data(), bytes.size()); }

std::string Base64EncodeBytes(std::string_view byteText) {
  return base64Encode(reinterpret_cast<const unsigned char*>(byteText.data()), byteText.size());
}

std::string Base64DecodeByteText(std::string_view b64) {
  // Keep only alphabet characters up to the first "=", then complete the last group so that
  // OpenSSL's strict block decoder accepts it.
  std::string clean;
  clean.reserve(b64.size() + 3);
  for (char c : b64) {
    if (c == '=') break;
    if (isBase64Char(c)) clean += c;
  }
  const std::size_t rest = clean.size() % 4;
  // A single character left over carries 6 bits, less than a byte, so it is dropped.
  if (rest == 1) clean.pop_back();
  // Fills the last group to four: "QUI" leaves 3, gets one "=", decodes to three bytes and is cut
  // to the two bytes of "AB".
  const std::size_t pad = rest == 2 ? 2 : rest == 3 ? 1 : 0;
  clean.append(pad, '=');
  if (clean.empty()) return {};

  std::string out(clean.size() / 4 * 3, '\0');
  // A multiple of 4, so no group is split and "=" can occur only in the last piece.
  constexpr std::size_t kChunk = 4 * (1 << 20);
  std::size_t written = 0;
  for (std::size_t off = 0; off < clean.size(); off += kChunk) {
    const std::size_t len = std::min(kChunk, clean.size() - off);
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()) + written,
                                  reinterpret_cast<const unsigned char*>(clean.data()) + off, static_cast<int>(len));
    if (n < 0) return {};  // cannot happen: the input holds alphabet characters only
    written += static_cast<std::size_t>(n);
  }
  out.resize(written - pad);  // EVP_DecodeBlock counts the padding as zero bytes
  return out;
}

Bytes Base64DecodeBytes(std::string_view b64) { return ToBytes(Base64DecodeByteText(b64)); }

// ---- URL --------------------------------------------------------------------------------------

std::string UrlEncodeUTF8(std::string_view text) { return urlEncode(text, true); }

// Differs from UrlEncodeUTF8 only in keeping "@": "a@b c" becomes "a@b+c" here and "a%40b+c"
// there.
std::string UrlEncodeForm(std::string_view text) { return urlEncode(text, false); }

std::string UrlDecodeUTF8(std::string_view text) {
  // Characters other than escapes keep their UTF-8 bytes, so literal non-ASCII text survives.
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c != '%') {
      bytes += c;
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      bytes += '%';
      ++i;
    } else {
      // The bounds checks turn an escape cut off by the end of the text, such as "%4", into the
      // same error as a bad digit.
      const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        const std::string_view esc = text.substr(i, 3);
        throw CodecError("invalid percent escape \"" + SanitizeUtf8(esc) + "\" at position " + std::to_string(i + 1) +
                         " of the URL-encoded text (expected \"%\" and two hex digits)");
      }
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  // Checked only after all escapes are joined, because one character may be spread over several of
  // them, as in "%C3%A9".
  return SanitizeUtf8(bytes);
}

}  // namespace torvan::util
