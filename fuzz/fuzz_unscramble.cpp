// Fuzzes the keyed scrambler: any hex text with any key (first line) must unscramble without
// failing, and a text that survives the ANSI code page must round-trip.
#include "fuzz_support.h"
#include "util/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::util;
  const auto [key, rest] = torvan::fuzz::SplitAtNewline(torvan::fuzz::AsText(data, size));
  const std::string text = UnscrambleFromHex(rest, key);
  torvan::fuzz::Check(IsValidUtf8(text), "UnscrambleFromHex gives UTF-8");

  // The rest read as ANSI bytes: when those bytes hold no zero and convert back unchanged, the
  // scrambler must give the text back.
  const std::string asText = FromAnsi(rest);
  if (rest.find('\0') == std::string_view::npos && ToAnsi(asText) == rest && FitsByteText(key)) {
    const std::string hex = ScrambleToHex(asText, key);
    torvan::fuzz::Check(UnscrambleFromHex(hex, key) == asText, "scrambler round trip");
  }
  return 0;
}
