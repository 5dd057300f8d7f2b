/*
 * Builds the page in one pass over the template, swapping the two marker lines for generated
 * script and copying the others with a line break added. Both marker positions are looked up
 * first, so the loop only compares line indexes. Fixed text and values go through one PageWriter,
 * whose scanner must have seen everything written so far to know how the next value is to be
 * escaped.
 */
#include "integration/location/map_page.h"

#include <stdexcept>

#include "controls/html_place.h"
#include "util/items.h"

namespace torvan::integration {
namespace {

// The page as it is written, with the place of the next character known at every step.
class PageWriter {
 public:
  // The scanner is fed exactly what is appended, values included; text added to out_ by another
  // route would leave the scanner at the wrong place for the next Value call.
  void Text(std::string_view text) {
    scanner_.Feed(text);
    out_ += text;
  }
  void Value(std::string_view value) { Text(controls::PlaceValue(scanner_.Place(), value)); }
  std::string Take() { return std::move(out_); }

 private:
  controls::HtmlScanner scanner_;
  std::string out_;
};

// The entry after its first two items and their separators.
std::string Rest(std::string_view entry, std::string_view separator) {
  // An empty separator would be found at position 0 both times, and the whole entry would come
  // back as the rest.
  if (separator.empty()) return {};
  const std::size_t first = entry.find(separator);
  if (first == std::string_view::npos) return {};
  const std::size_t second = entry.find(separator, first + separator.size());
  if (second == std::string_view::npos) return {};
  // With "," the entry "116.4,39.9,Shop, east gate" has separators at 5 and 10 and gives "Shop,
  // east gate"; later separators stay in the text.
  return std::string(entry.substr(second + separator.size()));
}

std::size_t MarkerLine(const util::TextList& lines, std::string_view marker) {
  // The whole line must equal the marker. A template of 30 lines is searched from index 20 to 28,
  // and one of 21 lines or fewer not at all.
  for (std::size_t i = kMapMarkerFirstLine; i + 1 < lines.count(); ++i)
    if (lines[i] == marker) return i;
  return 0;
}

}  // namespace

std::string FillMapTemplate(const util::TextList& templateLines,
                            const std::vector<std::string>& entries, std::string_view separator) {
  if (templateLines.empty()) throw std::runtime_error("the map template is empty");
  if (entries.empty()) throw std::invalid_argument("a map needs at least one point");
  const std::size_t center = MarkerLine(templateLines, kMapCenterMarker);
  const std::size_t points = MarkerLine(templateLines, kMapPointMarker);
  PageWriter page;
  for (std::size_t i = 0; i < templateLines.count(); ++i) {
    if (i == points) {
      // Counts down without taking the unsigned index below zero: three entries give k = 2, 1, 0,
      // and k == 0 is the line written without a comma.
      for (std::size_t k = entries.size(); k-- > 0;) {
        const std::string& entry = entries[k];
        page.Text("[");
        page.Value(util::GetItem(entry, separator, 1));
        page.Text(",");
        page.Value(util::GetItem(entry, separator, 2));
        page.Text(",\"");
        // The opening quote has already been fed to the scanner, so this value is placed as text
        // inside a string literal, unlike the two bare coordinates before it.
        page.Value(Rest(entry, separator));
        page.Text(k == 0 ? "\"]\r\n" : "\"],\r\n");
      }
    } else if (i == center) {
      page.Text("map.centerAndZoom(new BMap.Point(");
      page.Value(util::GetItem(entries.front(), separator, 1));
      page.Text(",");
      page.Value(util::GetItem(entries.front(), separator, 2));
      page.Text("), 13);\r\n");
    } else {
      page.Text(templateLines[i]);
      page.Text("\r\n");
    }
  }
  return page.Take();
}

}  // namespace torvan::integration
