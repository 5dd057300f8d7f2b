/*
 * Turns coordinates into GET requests and cuts the wanted fields out of the XML replies by plain
 * text search. The request builders give only path and query; Get puts the base address in front,
 * sends the request and turns a failure into MapServiceError. No state is kept between calls, and
 * a reply that arrives without an expected tag yields empty text, not an error.
 */
#include "integration/location/map_service.h"

#include "util/codec.h"
#include "util/codepage.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

// Applied to each value before joining, so the "," and "&" added by the request builders remain
// the only separators in the query.
std::string Enc(std::string_view v) { return util::UrlEncodeUTF8(v); }

std::string BaseUrl(std::string_view host) {
  std::string base = util::Trim(host);
  if (base.empty()) throw MapServiceError("the map web service address (MapHost) is not set");
  while (base.ends_with('/')) base.pop_back();
  if (!util::StartsWithText(base, "http://") && !util::StartsWithText(base, "https://"))
    base.insert(0, "http://");
  return base;
}

// The reply as UTF-8 text.
std::string Get(const MapService& service, const std::string& request) {
  HttpResponse r = HttpGet(BaseUrl(service.host) + request, service.http);
  // The message is made from failure() alone; adding the request to it would put the access key,
  // sent as ak, into the error text.
  if (!r.ok()) throw MapServiceError("map web service: " + r.failure());
  return util::SanitizeUtf8(r.body);
}

}  // namespace

// Longitude comes first here, while AddressRequest takes and sends latitude first; swapped
// arguments would still form a valid request.
std::string ConversionRequest(std::string_view lng, std::string_view lat, std::string_view key) {
  return "/geoconv/v1/?coords=" + Enc(lng) + "," + Enc(lat) + "&from=1&to=5&output=xml&ak=" +
         Enc(key);
}

std::string AddressRequest(std::string_view lat, std::string_view lng, std::string_view type,
                           std::string_view key) {
  // Stays empty for type "1", so that request carries no coordtype parameter at all.
  std::string coordType;
  if (type == "0") {
    coordType = "&coordtype=wgs84ll";
  } else if (type != "1") {
    return {};
  }
  return "/geocoder/v2/?location=" + Enc(lat) + "," + Enc(lng) + coordType + "&output=xml&ak=" +
         Enc(key);
}

std::string TagText(std::string_view reply, std::string_view tag) {
  // Only a bare tag matches, not one with attributes. In "<r><x>12.5</x></r>" the tag x is found
  // at 3, its text starts at 6 and ends at 10, giving "12.5".
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t from = reply.find(open);
  if (from == std::string_view::npos) return {};
  const std::size_t start = from + open.size();
  const std::size_t end = reply.find(close, start);
  if (end == std::string_view::npos) return {};
  return std::string(reply.substr(start, end - start));
}

void GetBaiduPoint(const MapService& service, std::string& L, std::string& D) {
  // Both coordinates go into the request before either is overwritten, and if Get throws, the
  // caller's values are unchanged.
  const std::string reply = Get(service, ConversionRequest(L, D, service.key));
  L = TagText(reply, "x");
  D = TagText(reply, "y");
}

void GetBaiduPointAddress(const MapService& service, std::string& addr, std::string& addr1,
                          std::string_view lat, std::string_view lng,
                          std::string_view addressType) {
  const std::string request = AddressRequest(lat, lng, addressType, service.key);
  if (request.empty())
    throw MapServiceError("map web service: the address type must be 0 or 1, not '" +
                          std::string(addressType) + "'");
  const std::string reply = Get(service, request);
  addr = TagText(reply, "formatted_address");
  // The three separators are written even when a tag is missing, so each part keeps its position:
  // without a district the result is "P<c>C<c><c>S".
  addr1 = TagText(reply, "province") + "<c>" + TagText(reply, "city") + "<c>" +
          TagText(reply, "district") + "<c>" + TagText(reply, "street");
}

}  // namespace torvan::integration
