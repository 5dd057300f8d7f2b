// Fuzzes the other decoders that read outside input: Base64, DES decryption with any key,
// code-page conversions and date-time parsing. None may fail except where documented.
#include "fuzz_support.h"
#include "util/codec.h"
#include "util/codepage.h"
#include "util/datetime.h"

// Base64 and DES take the text after the first newline, DES with the first line as key; the
// code-page and date checks take the whole input. Without a newline the key is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::util;
  const std::string_view in = torvan::fuzz::AsText(data, size);
  const auto [key, rest] = torvan::fuzz::SplitAtNewline(in);

  const std::string bytes = Base64DecodeByteText(rest);
  // Arbitrary text need not re-encode to itself, so the round trip starts from the decoded bytes.
  torvan::fuzz::Check(Base64DecodeByteText(Base64EncodeBytes(std::string_view(bytes))) == bytes, "Base64 round trip");
  (void)Base64DecodeText(rest);

  try {
    (void)DesDecryptText(rest, key, key);
    (void)DesDecryptBytesToUTF8(rest, key, key);
    const std::string cipher = ToByteText(DesCipher(ToBytes(rest), key, key, DesDirection::kEncrypt));
    const Bytes plain = DesCipher(ToBytes(cipher), key, key, DesDirection::kDecrypt);
    // DES works on 8-byte blocks, so a 5-byte text may come back longer; only its first 5 bytes
    // are compared.
    torvan::fuzz::Check(ToByteText(plain).substr(0, rest.size()) == rest, "DES round trip");
  } catch (const CodecError&) {
    torvan::fuzz::Check(!FitsByteText(key), "DES raises only for keys above 255");
  }

  torvan::fuzz::Check(IsValidUtf8(FromAnsi(in)), "FromAnsi gives UTF-8");
  (void)ToAnsi(in);
  // Malformed UTF-8 cannot survive the trip unchanged, hence the comparison with the sanitized
  // input.
  torvan::fuzz::Check(Utf16ToUtf8(Utf8ToUtf16(in)) == SanitizeUtf8(in), "UTF-16 round trip");

  if (auto t = TryStrToDateTime(in)) torvan::fuzz::Check(IsValidDateTime(*t), "parsed date is valid");
  (void)FormatDateTime(in, Now());
  return 0;
}
