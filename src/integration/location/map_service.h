#pragma once
// The map web service: converting GPS coordinates into the service's own coordinate system and
// looking up the address of a position. Each is one GET with an XML reply whose fields are read
// from their tags. The coordinates come from scripts and the browser, so every value is
// URL-encoded into the query; a request that gets no answer or an error status raises
// MapServiceError, whose text never holds the access key.

#include <stdexcept>
#include <string>
#include <string_view>

#include "integration/http_client.h"

namespace torvan::integration {

struct MapService {
  // MapHost: "host[:port]" or a base address "http://host[:port]" (also https).
  std::string host;
  // MapKey: sent as the query parameter ak.
  std::string key;
  HttpOptions http = DefaultOptions();

  static HttpOptions DefaultOptions() {
    HttpOptions o;
    o.timeoutMs = 15000;
    o.connectTimeoutMs = 5000;
    o.maxBodyBytes = 1024 * 1024;
    return o;
  }
};

class MapServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Path and query of a conversion from GPS coordinates (code 1) to the service's system (code 5).
std::string ConversionRequest(std::string_view lng, std::string_view lat, std::string_view key);
// Path and query of an address lookup: type "0" declares GPS coordinates, "1" the service's own;
// empty for any other type.
std::string AddressRequest(std::string_view lat, std::string_view lng, std::string_view type,
                           std::string_view key);
// The text between the first "<tag>" and the "</tag>" after it; empty when either is missing.
std::string TagText(std::string_view reply, std::string_view tag);

// GetBaiduPoint: L (longitude) and D (latitude) replaced by the converted coordinates.
void GetBaiduPoint(const MapService& service, std::string& L, std::string& D);
// GetBaiduPointAddress: addr the formatted address; addr1 province "<c>" city "<c>" district
// "<c>" street. An address type other than "0" and "1" raises MapServiceError.
void GetBaiduPointAddress(const MapService& service, std::string& addr, std::string& addr1,
                          std::string_view lat, std::string_view lng, std::string_view addressType);

}  // namespace torvan::integration
