// Feeds arbitrary texts to the page-definition reader: section and property lookups, the Start
// record, control-list expansion, the flat-format conversion, copy definitions, names and ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/names.h"
#include "pages/page_definition.h"

using namespace torvan;

namespace {
constexpr std::size_t kCopiedNames = 3;
// The reader's own bound is far larger; a mutated text meets either in the same code, and the
// smaller one keeps a run of such texts from taking a tenth of a second each.
constexpr std::size_t kExpansionBound = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pages::PageDefinition page(text);
  util::TextList list;
  pages::GetMyControlNameList(list, page, true, kExpansionBound);
  // A definition at the bound lists the same containers many times over; copying its controls
  // would spend the run on the same expansion again.
  const std::size_t names = list.count() >= kExpansionBound ? 0 : list.count();
  for (std::size_t i = 0; i < names && i < 64; ++i) {
    std::string name = list[i].substr(0, list[i].find('='));
    auto start = pages::GetPropertiesStr(page.controlProperty(name, "Start"));
    (void)start.field(3);
    // A copy of a container takes its whole tree with every control's block; the first few
    // names cover the copy code at a bearable cost.
    if (i < kCopiedNames) {
      util::TextList copy;
      pages::GetCopyControlInfo(page, copy, name, std::to_string(i % 3), kExpansionBound);
      pages::PageDefinition copied(copy);
      util::TextList inner;
      pages::GetMyControlNameList(inner, copied, true, kExpansionBound);
    }
    std::string design;
    int pageCount = 0;
    pages::GetDesignControlName(pages::GetRealControlName(name, static_cast<int>(i)), design, pageCount);
  }
  (void)pages::PageLogicalVarCh(page);
  pages::EnsureSectioned(page);
  (void)page.controlProperty("Body", "Title");
  return 0;
}
