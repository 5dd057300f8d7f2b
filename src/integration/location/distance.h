#pragma once
// Great-circle distances between points given in degrees, and the coordinates scripts give.

#include <optional>
#include <string>
#include <string_view>

namespace torvan::integration {

// The Earth's radius the distances use, in metres.
inline constexpr double kEarthRadius = 6378137;

// GetDistance: the haversine distance in metres between two points on a sphere of radius
// kEarthRadius, rounded to four decimals with ties to even. Angles become radians in extended
// precision before they are rounded to double, so the figures are reproducible to the last digit.
double GetDistance(double lat1, double lng1, double lat2, double lng2);

// Metres rounded to four decimals, ties to even (the last step of GetDistance).
double RoundDistance(double metres);

// A distance as the commands write it: the shortest decimal text, at most 15 significant digits.
std::string DistanceText(double metres);

// A coordinate of a script or the browser: a decimal number (blanks around it allowed), or
// nothing for any other text.
std::optional<double> Coordinate(std::string_view text);

}  // namespace torvan::integration
