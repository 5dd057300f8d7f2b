#include "integration/location/distance.h"

#include <algorithm>
#include <cmath>

#include "logic/calculate.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

double Rad(double degrees) {
  return static_cast<double>(static_cast<long double>(degrees) * kPi / 180.0L);
}

}  // namespace

double GetDistance(double lat1, double lng1, double lat2, double lng2) {
  const double radLat1 = Rad(lat1);
  const double radLat2 = Rad(lat2);
  const double a = radLat1 - radLat2;
  const double b = Rad(lng1) - Rad(lng2);
  const double sinA = std::sin(a / 2);
  const double sinB = std::sin(b / 2);
  const double h = sinA * sinA + std::cos(radLat1) * std::cos(radLat2) * sinB * sinB;
  // Rounding can push h a hair above 1 for points nearly opposite each other; arcsin of that
  // would be no number at all.
  double s = 2 * std::asin(std::sqrt(std::min(h, 1.0)));
  return RoundDistance(s * kEarthRadius);
}

// nearbyint rounds ties to even in the default rounding mode.
double RoundDistance(double metres) { return std::nearbyint(metres * 10000) / 10000; }

std::string DistanceText(double metres) { return logic::FormatIntermediate(metres); }

std::optional<double> Coordinate(std::string_view text) { return util::TryStrToFloat(text); }

}  // namespace torvan::integration
