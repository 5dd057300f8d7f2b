#include "integration/location/map_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvan::integration {
namespace {

// A template of `count` numbered lines ("L1" ...) with the markers on the given lines (1-based;
// 0 leaves a marker out).
util::TextList Template(int count, int centerLine, int pointLine) {
  util::TextList t;
  for (int i = 1; i <= count; ++i) {
    if (i == centerLine) {
      t.add(std::string(kMapCenterMarker));
    } else if (i == pointLine) {
      t.add(std::string(kMapPointMarker));
    } else {
      t.add("L" + std::to_string(i));
    }
  }
  return t;
}

std::vector<std::string> Lines(const std::string& page) { return util::TextList(page).lines(); }

TEST(MapPage, PointsArriveInReverseOrderWithTheFirstLastAndWithoutComma) {
  const auto lines = Lines(FillMapTemplate(Template(24, 21, 22),
                                           {"116.4,39.9,A", "121.48,31.23,B,x", "113.3,23.1"}, ","));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[19], "L20");
  EXPECT_EQ(lines[20], "map.centerAndZoom(new BMap.Point(116.4,39.9), 13);");
  EXPECT_EQ(lines[21], "[113.3,23.1,\"\"],");
  EXPECT_EQ(lines[22], "[121.48,31.23,\"B,x\"],");
  EXPECT_EQ(lines[23], "[116.4,39.9,\"A\"]");
  EXPECT_EQ(lines[24], "L23");
  EXPECT_EQ(lines[25], "L24");
}

TEST(MapPage, TheSeparatorCutsTheItemsAndTheRest) {
  const auto lines = Lines(FillMapTemplate(Template(23, 22, 21), {"1|2|name|3"}, "|"));
  EXPECT_EQ(lines[20], "[1,2,\"name|3\"]");
  EXPECT_EQ(lines[21], "map.centerAndZoom(new BMap.Point(1,2), 13);");
}

TEST(MapPage, MarkersAreLookedForFromLine21ToTheSecondToLast) {
  // Markers on line 20 and on the last line count as not found: both take the first line, where
  // the points win.
  const auto lines = Lines(FillMapTemplate(Template(22, 20, 22), {"1,2,P"}, ","));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "[1,2,\"P\"]");
  EXPECT_EQ(lines[19], std::string(kMapCenterMarker));
  EXPECT_EQ(lines[21], std::string(kMapPointMarker));
  // Only the centre found: the points replace the first line.
  const auto centred = Lines(FillMapTemplate(Template(22, 21, 0), {"1,2,P"}, ","));
  EXPECT_EQ(centred[0], "[1,2,\"P\"]");
  EXPECT_EQ(centred[20], "map.centerAndZoom(new BMap.Point(1,2), 13);");
  // A short template has no place for markers: its first line is replaced.
  EXPECT_EQ(Lines(FillMapTemplate(Template(3, 0, 0), {"1,2,P"}, ",")),
            (std::vector<std::string>{"[1,2,\"P\"]", "L2", "L3"}));
  EXPECT_THROW(FillMapTemplate(util::TextList(), {"1,2"}, ","), std::runtime_error);
}

TEST(MapPage, ValuesLandEscapedForTheirPlace) {
  util::TextList t = Template(24, 21, 22);
  t[19] = "<script>var points = [";
  t[22] = "];</script><p>";
  const auto lines = Lines(FillMapTemplate(
      t, {"116.4,alert(1),</script><img src=x onerror=alert(2)>\"\\", "1);x(,2"}, ","));
  // A number stays a number; any other text becomes a string literal that cannot end the
  // string, the script element or the line.
  EXPECT_EQ(lines[20], "map.centerAndZoom(new BMap.Point(116.4,\"alert(1)\"), 13);");
  EXPECT_EQ(lines[21], "[\"1);x(\",2,\"\"],");
  EXPECT_EQ(lines[22],
            "[116.4,\"alert(1)\",\"\\x3c/script\\x3e\\x3cimg src=x onerror=alert(2)\\x3e\\x22\\\\\"]");
  // Outside the script, text is HTML-escaped.
  util::TextList plain = Template(24, 21, 22);
  plain[20] = "<p>";
  const auto text = Lines(FillMapTemplate(plain, {"<b>,&,<i>"}, ","));
  EXPECT_EQ(text[21], "[&lt;b&gt;,&amp;,\"&lt;i&gt;\"]");
}

}  // namespace
}  // namespace torvan::integration
