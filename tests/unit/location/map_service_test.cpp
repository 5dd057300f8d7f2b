/*
 * Checks how the map client builds its request paths, picks tag text out of a reply and talks
 * HTTP. The builders and TagText are called directly first. The HTTP tests then register a reply
 * on a local server under the very path a builder returns and let GetBaiduPoint or
 * GetBaiduPointAddress fetch it, so a client that asked for another path would get no match.
 * Failures must arrive as MapServiceError.
 */
#include "integration/location/map_service.h"

#include <gtest/gtest.h>

#include "support/tiny_http_server.h"

namespace torvan::integration {
namespace {

// Letters and digits pass through URL encoding unchanged, so the expected paths can append this
// key as it stands.
constexpr const char* kKey = "A1b2C3d4E5f6G7h8I9j0K1l2";

TEST(MapService, RequestsCarryEveryValueUrlEncoded) {
  EXPECT_EQ(ConversionRequest("116.397", "39.909", kKey),
            std::string("/geoconv/v1/?coords=116.397,39.909&from=1&to=5&output=xml&ak=") + kKey);
  // Type "0" adds coordtype=wgs84ll, and type "1" leaves that parameter out.
  EXPECT_EQ(AddressRequest("39.915", "116.404", "0", kKey),
            std::string("/geocoder/v2/?location=39.915,116.404&coordtype=wgs84ll&output=xml&ak=") + kKey);
  EXPECT_EQ(AddressRequest("39.915", "116.404", "1", kKey),
            std::string("/geocoder/v2/?location=39.915,116.404&output=xml&ak=") + kKey);
  // Values from the browser cannot add parameters or end the query.
  EXPECT_EQ(ConversionRequest("1&ak=x", "2#<b> ", "k"),
            "/geoconv/v1/?coords=1%26ak%3Dx,2%23%3Cb%3E+&from=1&to=5&output=xml&ak=k");
  // The comma that joins the two coordinates stays literal, while a comma inside a value becomes
  // %2C, so "1,2" cannot pass for a pair.
  EXPECT_EQ(AddressRequest("1,2", "3/4", "1", "k"),
            "/geocoder/v2/?location=1%2C2,3%2F4&output=xml&ak=k");
  // The type is matched as exact text: "00" and " 0" are refused although they read as zero. An
  // empty path is the builder's sign of refusal.
  for (const char* type : {"", "2", "00", " 0"}) EXPECT_EQ(AddressRequest("1", "2", type, "k"), "") << type;
}

TEST(MapService, TagTextIsBetweenTheFirstOpeningAndTheClosingAfterIt) {
  struct Case {
    const char *reply, *tag, *text;
  } cases[] = {
      {"<r><x>116.4</x><y>39.9</y></r>", "x", "116.4"},
      {"<r><x>1</x><x>2</x></r>", "x", "1"},
      {"<r><x></x></r>", "x", ""},
      {"<r><y>1</y></r>", "x", ""},
      {"<r></x><x>5", "x", ""},
      {"<r></x><x>5</x>", "x", "5"},
      {"<status>1</status>", "x", ""},
  };
  // An absent element and an empty one both give "", so a caller cannot tell them apart. In
  // "</x><x>5</x>" the early closing tag is skipped and the text is "5".
  for (const auto& c : cases) EXPECT_EQ(TagText(c.reply, c.tag), c.text) << c.reply;
}

class MapServiceHttp : public ::testing::Test {
 protected:
  MapService Service(std::string host) {
    MapService s;
    s.host = std::move(host);
    s.key = kKey;
    return s;
  }
  // GoogleTest builds a new fixture for each test, so routes and the list of seen requests start
  // fresh.
  testing::TinyHttpServer server;
};

TEST_F(MapServiceHttp, ConversionReplacesBothCoordinates) {
  server.set(ConversionRequest("116.397", "39.909", kKey),
             "<?xml version=\"1.0\"?><GeoConv><status>0</status><result><point><x>116.4035</x>"
             "<y>39.915</y></point></result></GeoConv>");
  // The address may be a host and port or a base address, with or without a final "/".
  for (const std::string& host : {"127.0.0.1:" + std::to_string(server.port()), server.base(),
                                  server.base() + "/"}) {
    // Both strings are input and output. They are reset for each host form because the call
    // overwrites them, and a second request with 116.4035 would miss the registered route.
    std::string L = "116.397", D = "39.909";
    GetBaiduPoint(Service(host), L, D);
    EXPECT_EQ(L, "116.4035") << host;
    EXPECT_EQ(D, "39.915") << host;
  }
}

TEST_F(MapServiceHttp, ARefusalWithoutTheTagsGivesEmptyCoordinates) {
  server.set(ConversionRequest("abc", "39.9", kKey),
             "<GeoConv><status>24</status><message>coords format error</message></GeoConv>");
  // The reply itself arrives, so nothing is thrown. Without x and y tags the inputs are
  // overwritten with empty text, not kept.
  std::string L = "abc", D = "39.9";
  GetBaiduPoint(Service(server.base()), L, D);
  EXPECT_EQ(L, "");
  EXPECT_EQ(D, "");
}

TEST_F(MapServiceHttp, AddressPartsByType) {
  const std::string reply =
      "<GeocoderSearchResponse><status>0</status><result><formatted_address>北京市东城区东长安街"
      "</formatted_address><addressComponent><province>北京市</province><city>北京市</city>"
      "<district>东城区</district><street>东长安街</street></addressComponent></result>"
      "</GeocoderSearchResponse>";
  server.set(AddressRequest("39.915", "116.4035", "0", kKey), reply);
  server.set(AddressRequest("39.915", "116.4035", "1", kKey),
             "<r><formatted_address>x</formatted_address><city>c</city></r>");
  std::string addr, addr1;
  GetBaiduPointAddress(Service(server.base()), addr, addr1, "39.915", "116.4035", "0");
  EXPECT_EQ(addr, "北京市东城区东长安街");
  // Province, city, district and street are joined by "<c>" in that order.
  EXPECT_EQ(addr1, "北京市<c>北京市<c>东城区<c>东长安街");
  GetBaiduPointAddress(Service(server.base()), addr, addr1, "39.915", "116.4035", "1");
  EXPECT_EQ(addr, "x");
  // Missing parts stay as empty fields, so the three separators remain and a reader can still
  // split by position.
  EXPECT_EQ(addr1, "<c>c<c><c>");
  EXPECT_EQ(server.seen().size(), 2u);
}

TEST_F(MapServiceHttp, FailedRequestsRaiseWithoutTheKey) {
  std::string addr, addr1, L = "1", D = "2";
  // No route: the stand-in answers 404.
  try {
    GetBaiduPoint(Service(server.base()), L, D);
    FAIL() << "no error";
  } catch (const MapServiceError& e) {
    EXPECT_STREQ(e.what(), "map web service: HTTP status 404");
  }
  // A failed request leaves the caller's coordinate as it was, unlike a reply without tags.
  EXPECT_EQ(L, "1");
  server.set(AddressRequest("2", "1", "1", kKey), "down", 503);
  EXPECT_THROW(GetBaiduPointAddress(Service(server.base()), addr, addr1, "2", "1", "1"),
               MapServiceError);
  try {
    GetBaiduPointAddress(Service(server.base()), addr, addr1, "2", "1", "7");
    FAIL() << "no error";
  } catch (const MapServiceError& e) {
    EXPECT_STREQ(e.what(), "map web service: the address type must be 0 or 1, not '7'");
  }
  try {
    GetBaiduPoint(Service(""), L, D);
    FAIL() << "no error";
  } catch (const MapServiceError& e) {
    EXPECT_STREQ(e.what(), "the map web service address (MapHost) is not set");
  }
  // Nothing listens on port 1.
  try {
    GetBaiduPoint(Service("127.0.0.1:1"), L, D);
    FAIL() << "no error";
  } catch (const MapServiceError& e) {
    // The request path contains the key, so an error text that quoted the path would reveal it.
    // The rest of the wording is left open here.
    EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace torvan::integration
