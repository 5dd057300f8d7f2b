// Fuzzes HexToText (and TextToHex on its output).
#include "fuzz_support.h"
#include "util/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::util;
  const std::string_view hex = torvan::fuzz::AsText(data, size);
  const std::string text = HexToText(hex);
  torvan::fuzz::Check(IsValidUtf8(text), "HexToText gives UTF-8");
  // Every valid text round-trips through its hex form.
  const std::string again = HexToText(TextToHex(text));
  torvan::fuzz::Check(again == text, "TextToHex / HexToText round trip");
  return 0;
}
