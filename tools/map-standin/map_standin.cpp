/*
 * Answers a request target with XML for a coordinate conversion or an address lookup.
 * MapStandInAnswer splits off the query, settles path and key, and hands the parsed query to
 * Conversion or Address. Both read their coordinates through Pair and end either in Refusal or in
 * a success document put together from Element pieces. Address also looks up the nearest entry of
 * the place table, which is the only data shared between calls and is not changed once built.
 */
#include "map-standin/map_standin.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "util/text.h"
#include "webui/config.h"
#include "webui/http_util.h"

namespace torvan::tools {
namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

struct Point {
  double lng = 0, lat = 0;
};

// "a,b" as two numbers with a in [-limitA, limitA] and b in [-limitB, limitB].
std::optional<std::pair<double, double>> Pair(std::string_view text, double limitA, double limitB) {
  // Pair knows nothing of latitude or longitude: the caller fixes the order through the limits,
  // 180 and 90 for "lng,lat" or 90 and 180 for "lat,lng".
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = util::TryStrToFloat(text.substr(0, comma));
  const auto b = util::TryStrToFloat(text.substr(comma + 1));
  if (!a || !b || std::fabs(*a) > limitA || std::fabs(*b) > limitB) return std::nullopt;
  return std::pair{*a, *b};
}

// Six decimals with the trailing zeros cut: 116.4105 prints as "116.410500" and becomes
// "116.4105". Trimming stops at the decimal point, so 100 gives "100." and then "100", not "1". A
// tiny negative such as -0.0000001 ends as "-0" and is returned as "0".
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string Element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + webui::HtmlEscape(text) + "</" + std::string(name) + ">";
}

MapStandInReply Refusal(std::string_view root, int code, std::string_view message) {
  // The parentheses make a std::string first; kXmlHead is a plain pointer and cannot be added to a
  // literal. The root name goes in unescaped, so it must be a fixed element name.
  return {200, kXmlHead + ("<" + std::string(root) + ">") + Element("status", std::to_string(code)) +
                   Element("message", message) + "</" + std::string(root) + ">\n"};
}

// Compares squared differences in degrees, which order the places as their roots would. On a tie
// the earlier entry stays. The table must not be empty, and the returned reference stays valid
// because the table is static.
const MapPlace& Nearest(Point p) {
  const MapPlace* best = &BuiltInPlaces().front();
  double bestSquare = std::numeric_limits<double>::max();
  for (const MapPlace& place : BuiltInPlaces()) {
    const double dLat = place.lat - p.lat, dLng = place.lng - p.lng;
    if (dLat * dLat + dLng * dLng < bestSquare) {
      bestSquare = dLat * dLat + dLng * dLng;
      best = &place;
    }
  }
  return *best;
}

MapStandInReply Conversion(const util::TextList& q) {
  constexpr const char* root = "GeoConv";
  // Longitude comes first here: "116.404,39.915" is answered with x 116.4105 and y 39.921. The
  // coordinates are checked before from and to, so a request wrong in both gets code 24.
  const auto coords = Pair(q.value("coords"), 180, 90);
  if (!coords) return Refusal(root, 24, "coords format error");
  if (q.value("from") != "1" || q.value("to") != "5") return Refusal(root, 21, "from or to not supported");
  const Point p{coords->first + kShiftLng, coords->second + kShiftLat};
  return {200, std::string(kXmlHead) + "<GeoConv>" + Element("status", "0") + "<result><point>" +
                   Element("x", Number(p.lng)) + Element("y", Number(p.lat)) +
                   "</point></result></GeoConv>\n"};
}

MapStandInReply Address(const util::TextList& q) {
  constexpr const char* root = "GeocoderSearchResponse";
  const auto location = Pair(q.value("location"), 90, 180);
  if (!location) return Refusal(root, 2, "location format error");
  // The location parameter has latitude first, so the pair is swapped into Point's order.
  Point p{location->second, location->first};
  // With another coordtype, or none, the point is taken to be in the service's system already, the
  // one the place table uses.
  if (q.value("coordtype") == "wgs84ll") p = {p.lng + kShiftLng, p.lat + kShiftLat};
  const MapPlace& place = Nearest(p);
  // Where province and city have the same name it is written once: "北京市东城区东长安街", but
  // "广东省广州市天河区天河路".
  const std::string formatted =
      (place.province == place.city ? "" : place.province) + place.city + place.district + place.street;
  return {200, std::string(kXmlHead) + "<" + root + ">" + Element("status", "0") + "<result>" +
                   "<location>" + Element("lng", Number(p.lng)) + Element("lat", Number(p.lat)) +
                   "</location>" + Element("formatted_address", formatted) + "<addressComponent>" +
                   Element("province", place.province) + Element("city", place.city) +
                   Element("district", place.district) + Element("street", place.street) +
                   "</addressComponent></result></" + root + ">\n"};
}

}  // namespace

const std::vector<MapPlace>& BuiltInPlaces() {
  // Built on the first call, which the language makes thread-safe. The entries start with
  // latitude, the reverse of Point.
  static const std::vector<MapPlace> places = {
      {39.915, 116.404, "北京市", "北京市", "东城区", "东长安街"},
      {31.236, 121.480, "上海市", "上海市", "黄浦区", "南京东路"},
      {23.135, 113.327, "广东省", "广州市", "天河区", "天河路"},
      {30.660, 104.072, "四川省", "成都市", "锦江区", "红星路"},
  };
  return places;
}

MapStandInReply MapStandInAnswer(std::string_view target, const MapStandInOptions& options) {
  const std::size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const util::TextList query =
      webui::ParseQuery(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
  const bool conversion = path == "/geoconv/v1/";
  if (!conversion && path != "/geocoder/v2/") return {404, "not found"};
  // An unknown path has already got its 404, so the key matters only for the two served paths. The
  // refusal uses the same root element as a successful answer on that path.
  if (!options.key.empty() && query.value("ak") != options.key)
    return Refusal(conversion ? "GeoConv" : "GeocoderSearchResponse", 101, "invalid ak");
  return conversion ? Conversion(query) : Address(query);
}

}  // namespace torvan::tools
