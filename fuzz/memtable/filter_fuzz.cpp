// Fuzzes the memory-table filter: any condition text either parses into a filter that evaluates
// on rows of every cell kind, or fails with a FilterError whose position lies inside the text (or
// just after it); nothing else escapes and nothing crashes. The part after the first newline, if
// any, is also matched as a LIKE pattern against the part before it.
#include <string>

#include "data/memtable/filter.h"
#include "fuzz_support.h"
#include "util/text.h"

namespace {

int Lookup(std::string_view name) {
  static const char* kNames[] = {"A", "B", "N", "名称"};
  for (int i = 0; i < 4; ++i)
    if (torvan::util::SameText(kNames[i], name)) return i;
  return -1;
}

std::size_t Chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::data;
  const std::string_view input = torvan::fuzz::AsText(data, size);

  try {
    Filter f = Filter::Parse(input, Lookup);
    const Row rows[] = {
        {},
        {CellValue::text("001"), CellValue::text("O'Brien"), CellValue::integer(7), CellValue()},
        {CellValue::text(""), CellValue(), CellValue::real(-2.5), CellValue::text("苹果")},
        {CellValue::blob(std::string("\0\xff", 2)), CellValue::text("%_"), CellValue::text("x"),
         CellValue::integer(0)},
    };
    for (const Row& r : rows) (void)f.Matches(r);
  } catch (const FilterError& e) {
    torvan::fuzz::Check(e.position() >= 1 && e.position() <= Chars(input) + 1,
                        "error position inside the condition");
  }

  const auto [text, pattern] = torvan::fuzz::SplitAtNewline(input);
  const bool m = LikeMatch(text, pattern);
  if (pattern.find_first_of("%_") == std::string_view::npos)
    torvan::fuzz::Check(m == (text == pattern), "a pattern without wildcards matches itself only");
  torvan::fuzz::Check(LikeMatch(text, "%"), "'%' matches everything");
  return 0;
}
