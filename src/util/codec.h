#pragma once
// Stateless text and byte transformations called by name across the system: the keyed byte
// scrambler of the page cache files, DES / triple DES in CBC mode (text and byte forms), hex forms
// of texts, MD5, Base64 and URL percent-encoding.
//
// Representation (see util/codepage.h): ordinary texts are UTF-8; a "byte text" is a std::string
// of raw bytes; a byte array is `Bytes` / `ByteSpan`. Keys and initialisation texts are ordinary
// UTF-8 texts whose characters are read as UTF-16 code units.
//
// Errors: CodecError (util/codepage.h) for an invalid percent escape, a DES key character above
// 255 and a list file that cannot be read or written. HexToText, the scrambler, Base64 decoding
// and DES decryption never raise on malformed input; each documents what it gives instead.
// All functions are safe to call from any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/codepage.h"

namespace torvan::util {

class TextList;

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline Bytes ToBytes(std::string_view byteText) { return Bytes(byteText.begin(), byteText.end()); }
inline std::string ToByteText(ByteSpan bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---------------------------------------------------------------------------------------------
// Built-in keys, kept as settings (Config.ini keys FileKey, DefaultScrambleKey, CipherDefaultKey).

struct CodecSettings {
  // Key of the scrambled list files (page and frame cache).
  std::string fileKey = "MVKRPQZBNSWFHD902413OCKRIVERMEADOWLANTERNBYTES";
  // Key of the scrambler when the caller passes an empty key.
  std::string defaultScrambleKey = "quvomex";
  // Default key of the script cipher command.
  std::string cipherDefaultKey = "WQRMZT8BorealSUNDERPIKEXO";
};

// Process-wide; set once at start, read from any thread.
void SetCodecSettings(const CodecSettings& settings);
CodecSettings GetCodecSettings();
std::string FileKey();
std::string DefaultScrambleKey();
std::string CipherDefaultKey();

// ---------------------------------------------------------------------------------------------
// Keyed scrambler.

// "00" + two (or more, for key characters above 255) upper-case hex digits per byte of the text
// in the ANSI code page, up to its first zero byte. Empty key: DefaultScrambleKey().
std::string ScrambleToHex(std::string_view text, std::string_view key);
// Inverse of ScrambleToHex. A pair that is not hex counts as 0; a trailing odd digit is ignored;
// fewer than two digits give empty text. Never raises.
std::string UnscrambleFromHex(std::string_view hex, std::string_view key);

// Writes ScrambleToHex(list.text(), FileKey()) to the file; reads it back into the list.
// Throw CodecError naming the file when it cannot be written or read.
void SaveScrambledList(const TextList& list, const std::filesystem::path& fileName);
void LoadScrambledList(TextList& list, const std::filesystem::path& fileName);

// ---------------------------------------------------------------------------------------------
// DES / triple DES, CBC.
//
// Key: exactly 24 characters -> triple DES (EDE) with K1, K2, K3 = characters 1-8, 9-16, 17-24;
// any other length -> single DES with its first 8 characters, completed with zero bytes. Key
// characters above 255 raise CodecError. IV: byte i = low byte of character i of ivText, 0 past
// its end. Encryption always appends PKCS #5 padding (1-8 bytes). Decryption does not remove the
// padding; the decrypting wrappers trim (drop leading and trailing bytes of code 32 or below).
// Cipher input whose length is not a multiple of 8 is decrypted up to its last whole block.

enum class DesDirection { kEncrypt, kDecrypt };
Bytes DesCipher(ByteSpan data, std::string_view key, std::string_view ivText, DesDirection direction);

std::string DesEncryptTextToBase64(std::string_view byteText, std::string_view key, std::string_view ivText);
std::string DesEncryptTextToHex(std::string_view byteText, std::string_view key, std::string_view ivText);
std::string DesEncryptBytesToBase64(ByteSpan bytes, std::string_view key, std::string_view ivText);
// Cipher byte text -> plain byte text, trimmed.
std::string DesDecryptText(std::string_view cipherByteText, std::string_view key, std::string_view ivText);
// Cipher bytes -> plain bytes read as UTF-8 (invalid bytes give U+FFFD), trimmed.
std::string DesDecryptBytesToUTF8(ByteSpan bytes, std::string_view key, std::string_view ivText);
std::string DesDecryptBytesToUTF8(std::string_view cipherByteText, std::string_view key, std::string_view ivText);

// ---------------------------------------------------------------------------------------------
// Hex forms.

// Four upper-case hex digits per UTF-16 code unit of the text.
std::string TextToHex(std::string_view text);
// Each group of four hex digits is one UTF-16 code unit; trailing digits that do not fill a group
// are ignored; any group that is not hex makes the result empty. Unpaired surrogates read as
// U+FFFD. Never raises.
std::string HexToText(std::string_view hex);
// Two upper-case hex digits per byte of the byte text.
std::string BytesToHex(std::string_view byteText);
std::string BytesToHex(ByteSpan bytes);

// ---------------------------------------------------------------------------------------------
// Digests and Base64 (standard alphabet, "=" padding, no line breaks).

std::string MD5Hex(std::string_view text);     // 32 lower-case hex digits of MD5(UTF-8 bytes)
std::string MD5Base64(std::string_view text);  // Base64 of the 16-byte digest

// Text <-> Base64 of its bytes in the ANSI code page.
std::string Base64EncodeText(std::string_view text);
std::string Base64DecodeText(std::string_view b64);
std::string Base64EncodeBytes(ByteSpan bytes);
std::string Base64EncodeBytes(std::string_view byteText);
// Decoding is lenient and never raises: characters outside the alphabet (line breaks, blanks,
// anything else) are skipped, decoding stops at the first "=", and a last group of a single
// character (which holds no whole byte) is dropped.
Bytes Base64DecodeBytes(std::string_view b64);
std::string Base64DecodeByteText(std::string_view b64);

// ---------------------------------------------------------------------------------------------
// URL percent-encoding.

// UTF-8 bytes; A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ kept, space -> "+", other bytes -> "%XX"
// (upper-case), then every "@" -> "%40".
std::string UrlEncodeUTF8(std::string_view text);
// The same form encoding without the final "@" step ("@" stays as it is).
std::string UrlEncodeForm(std::string_view text);
// "%%" -> "%", "%XX" -> that byte, "+" -> space, other characters stay; the bytes are read as
// UTF-8 (invalid bytes give U+FFFD). An incomplete or non-hex escape raises CodecError.
std::string UrlDecodeUTF8(std::string_view text);

}  // namespace torvan::util
