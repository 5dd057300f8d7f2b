// Feeds arbitrary command texts and value tables to the "@" reference substitution. The first
// byte picks the page number and the SQL form; the first line holds "name=value" pairs separated
// by tabs (values may refer to other names or to themselves); the rest is the command text. A
// macro "%%" expands to "@a", so macro passes can bring new references into the text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "controls/substitution.h"
#include "fuzz_support.h"
#include "util/items.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0];
  const int pageCount = (mode & 3) == 3 ? -2 : (mode & 3);
  const bool sqlForm = (mode & 4) != 0;
  const bool withMacros = (mode & 8) != 0;
  auto [table, input] = fuzz::SplitAtNewline(fuzz::AsText(data + 1, size - 1));

  std::map<std::string, std::string, std::less<>> values;
  while (!table.empty()) {
    const std::size_t tab = table.find('\t');
    std::string_view pair = table.substr(0, tab);
    table = tab == std::string_view::npos ? std::string_view() : table.substr(tab + 1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) values[std::string(pair.substr(0, eq))] = pair.substr(eq + 1);
  }

  controls::SubstitutionHooks hooks;
  std::size_t lookups = 0;
  hooks.value = [&](std::string_view name) -> std::string {
    ++lookups;
    auto it = values.find(name);
    return it == values.end() ? std::string(controls::kNotFound) : it->second;
  };
  if (withMacros) hooks.macros = [](std::string& text, bool) { util::ReplaceText(text, "%%", "@a", true); };

  // The rules with small bounds: each input stays cheap, and the bounds are reached often. The
  // unit tests hold the real figures.
  controls::SubstitutionLimits limits;
  limits.replacements = 200;
  limits.length = 64u << 10;
  limits.macroWork = 512u << 10;
  limits.replaceWork = 512u << 10;
  std::string text(input);
  const auto stats = controls::SubstituteReferences(text, pageCount, hooks, sqlForm, limits);
  fuzz::Check(stats.replacements <= limits.replacements, "replacement bound");
  fuzz::Check(text.size() <= limits.length + 4 * input.size() + 16, "length bound");
  if (pageCount == -2) fuzz::Check(lookups == 0, "page -2 looks no value up");
  // Nothing to replace and no marker-like characters: the text comes back unchanged.
  if (values.empty() && !withMacros && input.find_first_of("<\\") == std::string_view::npos)
    fuzz::Check(text == input, "unreferenced text unchanged");
  return 0;
}
