#pragma once
// A stand-in for the map web service: the two requests the runtime makes, answered with XML.
//
//   GET /geoconv/v1/?coords=LNG,LAT&from=1&to=5&output=xml&ak=KEY
//       <x> and <y>: the point shifted by (kShiftLng, kShiftLat), the stand-in's idea of the
//       service's own coordinate system.
//   GET /geocoder/v2/?location=LAT,LNG[&coordtype=wgs84ll]&output=xml&ak=KEY
//       <formatted_address>, <province>, <city>, <district>, <street> of the nearest of a few
//       built-in places; with coordtype=wgs84ll the position is shifted first, as a conversion
//       would.
//
// A request the stand-in refuses (a key other than the configured one, coordinates that are not
// numbers in range) gets status 200 with an XML <status> other than 0 and a <message>, and none
// of the fields above, as the service answers such requests. Other paths get 404.

#include <string>
#include <string_view>
#include <vector>

namespace torvan::tools {

inline constexpr double kShiftLng = 0.0065;
inline constexpr double kShiftLat = 0.0060;

struct MapPlace {
  double lat = 0, lng = 0;  // in the service's system
  std::string province, city, district, street;
};

// Beijing, Shanghai, Guangzhou and Chengdu city centres.
const std::vector<MapPlace>& BuiltInPlaces();

struct MapStandInOptions {
  std::string key;  // the only access key accepted; empty: any
};

struct MapStandInReply {
  int status = 200;
  std::string body;
};

// The answer to one request target (path and query).
MapStandInReply MapStandInAnswer(std::string_view target, const MapStandInOptions& options);

}  // namespace torvan::tools
