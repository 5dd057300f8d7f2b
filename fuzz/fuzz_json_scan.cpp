// Fuzzes the JSON scanners with a key (first line) and a JSON text (the rest).
#include "fuzz_support.h"
#include "util/json_scan.h"
#include "util/text_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [key, json] = torvan::fuzz::SplitAtNewline(torvan::fuzz::AsText(data, size));
  (void)torvan::util::GetJsonValue(key, json);
  (void)torvan::util::GetJsonObject(key, json);
  (void)torvan::util::GetJsonArray(key, json);
  torvan::util::TextList list;
  torvan::util::SplitJsonObjects(list, json);
  return 0;
}
