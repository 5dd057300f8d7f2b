// Fuzzes UrlDecodeUTF8: it either raises CodecError or gives UTF-8 that encodes back to a text
// decoding to the same result.
#include "fuzz_support.h"
#include "util/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::util;
  std::string text;
  try {
    text = UrlDecodeUTF8(torvan::fuzz::AsText(data, size));
  } catch (const CodecError&) {
    return 0;
  }
  torvan::fuzz::Check(IsValidUtf8(text), "UrlDecodeUTF8 gives UTF-8");
  torvan::fuzz::Check(UrlDecodeUTF8(UrlEncodeUTF8(text)) == text, "UrlEncodeUTF8 / UrlDecodeUTF8 round trip");
  torvan::fuzz::Check(UrlDecodeUTF8(UrlEncodeForm(text)) == text, "UrlEncodeForm / UrlDecodeUTF8 round trip");
  return 0;
}
