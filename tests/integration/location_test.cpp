// The location events of a real runtime: a page asks for the position, the answer goes through
// the map web service (a real HTTP server on loopback standing in for it) into the share values
// and the follow-up control; untrusted coordinates reach the service only URL-encoded.

#include <gtest/gtest.h>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "support/tiny_http_server.h"

namespace torvan::testing {
namespace {

// Goes into the runtime's configuration and into the expected request paths, so the two have to
// agree.
constexpr const char* kKey = "K3yK3yK3yK3yK3yK3yK3yK3y";

// Opening the page asks for the position at once, with the wait text first and the follow-up
// control After last. After joins nine share values with "|": the position as received, the
// converted position, then the address and its four parts. With nothing found, eight bars remain.
const char* kPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nOut=Control\r\nAfter=Control\r\n"
    "</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n"
    "ExecLogical.SQLString1=GetGPSData(定位中;1;0;After)\r\n</Control_Body>\r\n"
    "<Control_Out>\r\nStart=20<c>30<c>8<c>300<c>30<c><c>-\r\n</Control_Out>\r\n"
    "<Control_After>\r\nStart=0<c>0<c>23<c>10<c>10\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=WriteInfoToControl(Out;@ShareValue[11]|@ShareValue[12]|@ShareValue[13]|"
    "@ShareValue[14]|@ShareValue[6]|@ShareValue[7]|@ShareValue[8]|@ShareValue[9]|@ShareValue[10])\r\n"
    "</Control_After>\r\n";

// Builds the exact path that the runtime must request. It serves as the key for a prepared reply
// and as the expected entry in seen(), so the order of the parameters counts.
std::string Conversion(const std::string& coords) {
  return "/geoconv/v1/?coords=" + coords + "&from=1&to=5&output=xml&ak=" + kKey;
}
// Takes latitude before longitude, the reverse of Conversion.
std::string Address(const std::string& location) {
  return "/geocoder/v2/?location=" + location + "&coordtype=wgs84ll&output=xml&ak=" + kKey;
}

class LocationTest : public ::testing::Test {
 protected:
  // The map server is a member and already listens at this point, so its port can go into the
  // configuration.
  void SetUp() override {
    app_ = std::make_unique<OnePageApplication>(
        kPage, "MapHost=127.0.0.1:" + std::to_string(map_.port()) + "\r\nMapKey=" + kKey + "\r\n");
    session_ = Open();
  }

  // A new session on a phone-sized screen, its start-up done.
  std::unique_ptr<BrowserSession> Open() {
    auto s = std::make_unique<BrowserSession>(app_->runtime->port, "HYDWID=demo");
    s->reportScreen(390, 844);
    s->follow();
    // Throws instead of asserting, because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    if (s->ended()) throw std::runtime_error("the session ended: " + s->endHtml());
    return s;
  }

  // The caption the ops give the label Out, or "" when they do not change it.
  static std::string OutCaption(const nlohmann::json& ops) {
    // If several ops set a caption, the last one wins, as it would on the screen.
    std::string caption;
    for (const auto& op : ops)
      if (op["op"] == "set" && op["p"].contains("caption")) caption = op["p"]["caption"];
    return caption;
  }
  static bool ClosesAWindow(const nlohmann::json& ops) {
    for (const auto& op : ops)
      if (op["op"] == "closeWindow") return true;
    return false;
  }

  // Declared first and so destroyed last: the map server outlives the runtime that sends requests
  // to it.
  TinyHttpServer map_;
  std::unique_ptr<OnePageApplication> app_;
  std::unique_ptr<BrowserSession> session_;
};

// Sends no event of its own; what it looks for must already have happened while the session
// started.
TEST_F(LocationTest, TheQueryShowsTheWaitBoxAndAsksTheBrowser) {
  bool asked = false, waitBox = false;
  for (const auto& op : session_->history()) {
    if (op["op"] == "js" &&
        op["code"].get<std::string>().find(
            "navigator.geolocation.getCurrentPosition(successCallback, errorCallback,options);") !=
            std::string::npos)
      asked = true;
    if (op["op"] == "window" && op.value("jsName", "") == "GpsInfoDlg" && op.value("visible", false))
      waitBox = true;
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(waitBox);
  EXPECT_NE(session_->history().dump().find("定位中"), std::string::npos);
}

TEST_F(LocationTest, AFoundPositionFillsTheRegistersAndRunsTheNextControl) {
  // The reply gives x as longitude and y as latitude; the second request below must carry them the
  // other way round.
  map_.set(Conversion("116.397,39.909"), "<GeoConv><status>0</status><result><point><x>116.4035</x>"
                                         "<y>39.915</y></point></result></GeoConv>");
  map_.set(Address("39.915,116.4035"),
           "<r><formatted_address>北京市东城区东长安街</formatted_address><province>北京市</province>"
           "<city>北京市</city><district>东城区</district><street>东长安街</street></r>");
  auto ops = session_->event("MyGPSAddress", {"address=116.397;39.909"});
  // The first two fields are the position as the browser sent it, the next two the converted one,
  // and the rest come from the address reply.
  EXPECT_EQ(OutCaption(ops),
            "116.397|39.909|116.4035|39.915|北京市东城区东长安街|北京市|北京市|东城区|东长安街")
      << ops.dump();
  EXPECT_TRUE(ClosesAWindow(ops)) << ops.dump();
  // Two requests in this order, since the second is built from the answer to the first.
  EXPECT_EQ(map_.seen(), (std::vector<std::string>{Conversion("116.397,39.909"),
                                                   Address("39.915,116.4035")}));
}

TEST_F(LocationTest, MalformedCoordinatesReachTheServiceEncodedAndGiveEmptyResults) {
  // The text is split at the first semicolon alone, giving "1&ak=x" and a second part that keeps
  // its own semicolon. Each part is encoded, so the "&" stays inside the value and begins no
  // further parameter; the comma between them stays plain.
  map_.set(Conversion("1%26ak%3Dx,%3Cb%3E%3B2"), "<GeoConv><status>24</status></GeoConv>");
  // The failed conversion leaves both coordinates empty, yet the address is still asked for, with
  // a lone comma as location.
  map_.set(Address(","), "<r><status>2</status></r>");
  auto ops = session_->event("MyGPSAddress", {"address=1&ak=x;<b>;2"});
  // The share values keep the text as it was received, unencoded; the seven fields after it are
  // empty.
  EXPECT_EQ(OutCaption(ops), "1&ak=x|<b>;2|||||||") << ops.dump();
  EXPECT_EQ(map_.seen(), (std::vector<std::string>{Conversion("1%26ak%3Dx,%3Cb%3E%3B2"), Address(",")}));
}

TEST_F(LocationTest, AFailedMapRequestClosesTheWaitBoxAndShowsWhy) {
  // No reply was prepared for this path, so the server answers 404.
  auto ops = session_->event("MyGPSAddress", {"address=116.397;39.909"});
  EXPECT_TRUE(ClosesAWindow(ops)) << ops.dump();
  // An empty result here means that After did not run; had it run, there would be at least its
  // eight bars.
  EXPECT_EQ(OutCaption(ops), "");
  const auto alerts = session_->alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "map web service: HTTP status 404");
}

TEST_F(LocationTest, AFailedLocationClearsThePositionRunsTheNextControlThenAlerts) {
  // Pairs each failure event with the alert text it must produce.
  struct Case {
    const char *event, *alert;
  } cases[] = {
      {"MyGPSAddressDENIED", "拒绝了位置服务,请您打开GPS"},
      {"MyGPSAddressUNAVAILABLE", "获取位置出错,请重新定位"},
      {"MyGPSAddressTIMEOUT", "获取位置失败,请您打开 GPS 和 WiFi"},
      {"MyGPSAddressUNKNOWN", "定位出现未知错误,请您打开GPS"},
  };
  for (const auto& c : cases) {
    // A session of its own each, so that every run of the next control shows.
    auto ops = Open()->event(c.event);
    // Eight bars are nine empty fields, which also shows that After ran despite the failure.
    EXPECT_EQ(OutCaption(ops), "||||||||") << c.event << ops.dump();
    ASSERT_FALSE(ops.empty());
    // The alert has to be the last op, after those of the follow-up control.
    EXPECT_EQ(ops.back()["op"], "alert") << c.event;
    EXPECT_EQ(ops.back()["text"], c.alert) << c.event;
  }
  // Without a position there is nothing to convert, so no session in this test may have sent a
  // request.
  EXPECT_TRUE(map_.seen().empty());
}

}  // namespace
}  // namespace torvan::testing
