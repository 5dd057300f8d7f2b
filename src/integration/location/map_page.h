#pragma once
// The map page of BaiDuMark: the map template with its centre line and one line per point. The
// template is the maker's page; the points come from a list the user may have filled, so every
// value lands escaped for its place in the page (a number stays a number inside a script, any
// other text becomes a string literal there, and text outside scripts is HTML-escaped).

#include <string>
#include <string_view>
#include <vector>

#include "util/text_list.h"

namespace torvan::integration {

inline constexpr std::string_view kMapTemplateFile = "BaiDuMapPoint.txt";
inline constexpr std::string_view kMapCenterMarker = "#MapCenterPoint#";
inline constexpr std::string_view kMapPointMarker = "#MapPoint#";
// The markers are looked for from this line (0-based) to the second-to-last line.
inline constexpr std::size_t kMapMarkerFirstLine = 20;

// The filled page. The centre marker line becomes
// "map.centerAndZoom(new BMap.Point(" + item 1 "," item 2 of the first entry + "), 13);", the
// point marker line one line per entry in reverse order: "[" + item 1 "," item 2 + ",\"" + rest +
// "\"]", followed by "," except for the first entry (which comes last), rest being the entry after
// its first two items and their separators. A marker not found counts as the first line; where
// both are the same line the points take it. `entries` must not be empty; an empty template
// raises std::runtime_error.
std::string FillMapTemplate(const util::TextList& templateLines,
                            const std::vector<std::string>& entries, std::string_view separator);

}  // namespace torvan::integration
