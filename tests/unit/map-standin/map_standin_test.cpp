/*
 * Checks a small map service that converts coordinates and names the nearest known place. Most
 * cases call MapStandInAnswer directly with a request target and look for pieces of the XML it
 * returns. The program tests start the real binary, reach it over HTTP and check its exit status
 * and its log.
 */
#include "map-standin/map_standin.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "support/http_client.h"
#include "unit/data/test_process.h"

namespace torvan::tools {
namespace {

MapStandInOptions WithKey() { return MapStandInOptions{"K1"}; }

// The shift adds 0.0065 to the longitude and 0.006 to the latitude: 116.397,39.909 becomes
// 116.4035,39.915. In coords the longitude comes first.
TEST(MapStandIn, ConvertsByTheFixedShift) {
  const auto r = MapStandInAnswer("/geoconv/v1/?coords=116.397,39.909&from=1&to=5&output=xml&ak=K1", WithKey());
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<status>0</status>"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("<x>116.4035</x><y>39.915</y>"), std::string::npos) << r.body;
}

// Here location has the latitude first, the other way round from coords. Without coordtype the
// point is taken as it is, so 104.1 and 30.6 come back unchanged.
TEST(MapStandIn, AddressOfTheNearestPlaceByCoordinateType) {
  // As GPS coordinates the point is shifted first; both land in Beijing, a point near Chengdu in
  // Chengdu.
  const auto gps = MapStandInAnswer("/geocoder/v2/?location=39.909,116.397&coordtype=wgs84ll&output=xml&ak=K1", WithKey());
  EXPECT_NE(gps.body.find("<lng>116.4035</lng><lat>39.915</lat>"), std::string::npos) << gps.body;
  EXPECT_NE(gps.body.find("<formatted_address>北京市东城区东长安街</formatted_address>"), std::string::npos);
  EXPECT_NE(gps.body.find("<province>北京市</province><city>北京市</city><district>东城区</district>"
                          "<street>东长安街</street>"),
            std::string::npos);
  const auto own = MapStandInAnswer("/geocoder/v2/?location=30.6,104.1&output=xml&ak=K1", WithKey());
  EXPECT_NE(own.body.find("<lng>104.1</lng><lat>30.6</lat>"), std::string::npos) << own.body;
  EXPECT_NE(own.body.find("<formatted_address>四川省成都市锦江区红星路</formatted_address>"), std::string::npos);
}

// A refusal is still HTTP 200; the caller has to read the status in the body. The targets cover a
// wrong key, text for a number, a missing latitude, a longitude above 180, an unsupported source
// type, swapped values that put 116.4 where the latitude belongs, and percent-encoded markup.
TEST(MapStandIn, RefusalsCarryAStatusAndNoFields) {
  const std::vector<std::string> refused = {
      "/geoconv/v1/?coords=116.4,39.9&from=1&to=5&output=xml&ak=other",
      "/geoconv/v1/?coords=abc,39.9&from=1&to=5&output=xml&ak=K1",
      "/geoconv/v1/?coords=116.4&from=1&to=5&output=xml&ak=K1",
      "/geoconv/v1/?coords=181,39.9&from=1&to=5&output=xml&ak=K1",
      "/geoconv/v1/?coords=116.4,39.9&from=3&to=5&output=xml&ak=K1",
      "/geocoder/v2/?location=116.4,39.9&output=xml&ak=K1",
      "/geocoder/v2/?location=%3Cb%3E,1&output=xml&ak=K1",
  };
  for (const auto& target : refused) {
    const auto r = MapStandInAnswer(target, WithKey());
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body.find("<status>0</status>"), std::string::npos) << target;
    EXPECT_NE(r.body.find("<message>"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("<x>"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("<formatted_address>"), std::string::npos) << target;
  }
  // Without a configured key any key is taken.
  EXPECT_NE(MapStandInAnswer("/geoconv/v1/?coords=1,2&from=1&to=5&ak=x", {}).body.find("<x>"),
            std::string::npos);
  // Only an unknown path is answered with an HTTP error.
  EXPECT_EQ(MapStandInAnswer("/other?coords=1,2", {}).status, 404);
}

TEST(MapStandInProgram, AnswersOnItsPortAndStopsOnSigterm) {
  // With port 0 the system picks a free port, which waitForPort then reports.
  testing::ChildProcess p({TORVAN_MAP_STANDIN_BIN, "--listen", "127.0.0.1:0", "--key", "K1"});
  const int port = p.waitForPort();
  ASSERT_GT(port, 0) << p.drain(std::chrono::seconds(1));
  const auto r = testing::HttpCall(port, "GET", "/geoconv/v1/?coords=1,2&from=1&to=5&output=xml&ak=K1");
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.contentType, "text/xml; charset=utf-8");
  EXPECT_NE(r.body.find("<x>1.0065</x><y>2.006</y>"), std::string::npos) << r.body;
  EXPECT_EQ(p.terminate(), 0);
  // The key never reaches the log.
  EXPECT_EQ(p.drain(std::chrono::seconds(1)).find("K1"), std::string::npos);
}

TEST(MapStandInProgram, ATakenPortEndsItWithStatus1) {
  boost::asio::io_context io;
  // Holds a free port for the whole test, so the program is bound to find it in use.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  const auto r = testing::RunProgram({TORVAN_MAP_STANDIN_BIN, "--listen", "127.0.0.1:" + port});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cannot listen on 127.0.0.1:" + port + ": address already in use"),
            std::string::npos)
      << r.output;
  // An address that cannot be used ends with 2, apart from the 1 for a port that is taken.
  EXPECT_EQ(testing::RunProgram({TORVAN_MAP_STANDIN_BIN, "--listen", "nohost"}).status, 2);
}

}  // namespace
}  // namespace torvan::tools
