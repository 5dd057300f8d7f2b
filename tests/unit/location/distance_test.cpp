#include "integration/location/distance.h"

#include <gtest/gtest.h>

namespace torvan::integration {
namespace {

TEST(Distance, FiguresOfKnownPoints) {
  struct Case {
    double lat1, lng1, lat2, lng2, metres;
  } cases[] = {
      {39.9, 116.4, 39.9, 116.4, 0},
      // One degree of latitude on one meridian: 6378137 x pi / 180.
      {39.9, 116.4, 40.9, 116.4, 111319.4908},
      {0, 0, 1, 0, 111319.4908},
      {-1, 30, 0, 30, 111319.4908},
      // One degree of longitude on the equator.
      {0, 0, 0, 1, 111319.4908},
      // Opposite points: half the circumference, a number even where rounding pushes the
      // haversine above 1.
      {0, 0, 0, 180, 20037508.3428},
      {45, 10, -45, -170, 20037508.3428},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDistance(c.lat1, c.lng1, c.lat2, c.lng2), c.metres)
        << c.lat1 << "," << c.lng1 << " - " << c.lat2 << "," << c.lng2;
    EXPECT_EQ(GetDistance(c.lat2, c.lng2, c.lat1, c.lng1), c.metres);
  }
}

TEST(Distance, RoundsToFourDecimalsWithTiesToEven) {
  EXPECT_EQ(RoundDistance(0.00125), 0.0012);
  EXPECT_EQ(RoundDistance(0.00135), 0.0014);
  EXPECT_EQ(RoundDistance(12.34564), 12.3456);
  EXPECT_EQ(RoundDistance(12.34566), 12.3457);
}

TEST(Distance, TextIsTheShortestDecimal) {
  EXPECT_EQ(DistanceText(111319.4908), "111319.4908");
  EXPECT_EQ(DistanceText(0), "0");
  EXPECT_EQ(DistanceText(-1), "-1");
  EXPECT_EQ(DistanceText(20037508.3428), "20037508.3428");
}

TEST(Distance, CoordinatesAreDecimalNumbersOnly) {
  EXPECT_EQ(Coordinate("116.397"), 116.397);
  EXPECT_EQ(Coordinate(" -39.5 "), -39.5);
  for (const char* bad : {"", "abc", "1,5", "116.4;39.9", "nan", "inf", "1e999", "0x10", "1 2"})
    EXPECT_FALSE(Coordinate(bad).has_value()) << bad;
}

}  // namespace
}  // namespace torvan::integration
