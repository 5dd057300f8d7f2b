/*
 * Runs the location commands through the interpreter, first on a recording host without pages and
 * then on a page of real controls, and tests the choice of a point directly. Share values 11 and
 * 12 hold the last position, longitude first, and replace a position the command leaves out.
 * GetBaiDuPoint also writes its result there, so one command's output can be the next one's input.
 * Results are read from share values, UserList and controls; a failed command returns a false Id,
 * with the reason in Info.
 */
#include "integration/location/location_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "integration/location/map_page.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

// The interpreter's host without pages: a wait box and a map service that record their calls.
class LocationHost : public logic::Host {
 public:
  // The interpreter finds commands through Commands(), so the table must be filled before the
  // first Run.
  LocationHost() { BindLocationCommands(table); }
  logic::SessionState& Session() override { return session; }
  const logic::CommandTable& Commands() const override { return table; }
  void AddJavaScript(std::string_view js) override { javaScript.emplace_back(js); }
  util::Status ShowGpsInfoDlg(std::string_view text) override {
    waitTexts.emplace_back(text);
    return util::Status::success();
  }
  // Both arguments are input and output. The "b" put in front marks a converted value, so a test
  // sees that the conversion ran and on what. The longitude "down" plays a failing service; the
  // throw comes first, so nothing is recorded or changed.
  void GetBaiduPoint(std::string& L, std::string& D) override {
    if (L == "down") throw std::runtime_error("map web service: HTTP status 503");
    converted.push_back(L + "," + D);
    L = "b" + L;
    D = "b" + D;
  }

  // Wraps the command in the block of a control named Btn, the same name that is passed to the
  // interpreter. The page number is what GetGPSData stores as PageCount.
  logic::RResult Run(const std::string& command, int page = 3) {
    util::TextList list{"<Control_Btn>", "ExecLogical.SQLString1=" + command, "</Control_Btn>"};
    return logic::ExecLogicalSQLString(*this, &list, nullptr, page, "Btn", logic::kModeClick);
  }

  logic::SessionState session;
  logic::CommandTable table;
  std::vector<std::string> javaScript, waitTexts, converted;
};

TEST(GetGPSData, StoresTheQueryShowsTheWaitBoxAndAsksTheBrowser) {
  LocationHost h;
  // An unrelated entry that is missing from the list expected below: the command replaces what
  // UserList held instead of adding to it.
  h.session.UserList.add("Other=1");
  ASSERT_TRUE(h.Run("GetGPSData(;1;0;After)", 3).Id);
  EXPECT_EQ(h.session.UserList.lines(),
            (std::vector<std::string>{"GetGPSData.IfGetAddress=1", "GetGPSData.GetAddressType=0",
                                      "GetGPSData.GPSLogicalControlName=After",
                                      "GetGPSData.PageCount=3"}));
  // The first argument was empty, so this is the default wait text.
  EXPECT_EQ(h.waitTexts, std::vector<std::string>{"正在获取位置信息请稍候..."});
  // The browser answers getCurrentPosition later through the callbacks, so the command succeeds
  // before any position is known.
  EXPECT_EQ(h.javaScript, std::vector<std::string>{
                              "navigator.geolocation.getCurrentPosition(successCallback, "
                              "errorCallback,options);"});
  // The wait text is taken as written; the other arguments may be empty.
  ASSERT_TRUE(h.Run("GetGPSData(@ShareValue[1] 定位中;;;)", 1).Id);
  EXPECT_EQ(h.waitTexts.back(), "@ShareValue[1] 定位中");
  EXPECT_EQ(h.session.UserList.value("GetGPSData.PageCount"), "1");
  // An empty argument is stored as empty and does not leave the 1 of the first run in place.
  EXPECT_EQ(h.session.UserList.value("GetGPSData.IfGetAddress"), "");
}

TEST(GetGPSData, AHostWithoutTheWaitBoxFails) {
  // Overrides only Session and Commands, so the wait box call reaches the base class, whose
  // failure becomes the command's Info.
  struct Bare : logic::Host {
    logic::SessionState s;
    logic::CommandTable t;
    Bare() { BindLocationCommands(t); }
    logic::SessionState& Session() override { return s; }
    const logic::CommandTable& Commands() const override { return t; }
  } h;
  util::TextList list{"<Control_Btn>", "ExecLogical.SQLString1=GetGPSData(;1;0;)", "</Control_Btn>"};
  logic::RResult r = logic::ExecLogicalSQLString(h, &list, nullptr, 1, "Btn", logic::kModeClick);
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "command not available: the location wait box:1");
}

TEST(GetBaiDuPoint, ConvertsItsArgumentsOrTheLastPositionIntoShareValues11And12) {
  LocationHost h;
  h.session.SetShareValue(11, "116.397");
  h.session.SetShareValue(12, "39.909");
  // With both arguments empty the command reads share values 11 and 12 and writes the converted
  // pair back over them.
  ASSERT_TRUE(h.Run("GetBaiDuPoint(;)").Id);
  EXPECT_EQ(h.session.ShareValue(11), "b116.397");
  EXPECT_EQ(h.session.ShareValue(12), "b39.909");
  h.session.SetShareValue(3, "121.48");
  ASSERT_TRUE(h.Run("GetBaiDuPoint(@ShareValue[3];31.23)").Id);
  // The list holds the values as they went in: the second run used its arguments, not the already
  // converted pair left by the first.
  EXPECT_EQ(h.converted, (std::vector<std::string>{"116.397,39.909", "121.48,31.23"}));
  EXPECT_EQ(h.session.ShareValue(11), "b121.48");
  // A failed request is reported as an error of the command; the registers keep their values.
  logic::RResult r = h.Run("GetBaiDuPoint(down;1)");
  EXPECT_FALSE(r.Id);
  // For an exception, Info is its text followed by " Function : ", the command as written and the
  // line number.
  EXPECT_EQ(r.Info, "map web service: HTTP status 503 Function : GetBaiDuPoint(down;1):1");
  EXPECT_EQ(h.session.ShareValue(11), "b121.48");
}

// A command line and the exact Info text it must produce.
struct Failure {
  const char* command;
  const char* info;
};

// The commands that read and write controls, on a page of real controls.
class PointCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLocationCommands(f.host.table);
    // The number selects the control class: 8 is a label, 12 a list box, 4 a memo and 20 a frame.
    // FrameStyle then divides the frames: 0 gives a URL frame, 1 an HTML frame, and 2 is a kind
    // that the map command refuses.
    f.Build({{"Dist", 8, {}},
             {"Name", 8, {}},
             {"Points", 12, {}},
             {"Notes", 4, {}},
             {"Map", 20, {"FrameStyle=0"}},
             {"Html", 20, {"FrameStyle=1"}},
             {"Pdf", 20, {"FrameStyle=2"}}});
  }
  std::string Caption(std::string_view name) { return f.As<webui::TUniLabel>(name).caption(); }
  void SetPoints(std::vector<std::string> lines) {
    f.As<webui::TUniListBox>("Points").setItems(std::move(lines));
  }
  // Each command fails with its text (and the line number 1).
  void ExpectFailures(std::initializer_list<Failure> cases) {
    for (const auto& c : cases) {
      // EXPECT lets the loop go on, so one wrong case does not hide those after it.
      logic::RResult r = f.Run({c.command});
      EXPECT_FALSE(r.Id) << c.command;
      EXPECT_EQ(r.Info, c.info) << c.command;
    }
  }
  // The template goes to the AllUserPath folder below the fixture's files. A test that does not
  // call this runs without a template, which MapFailures relies on.
  void WriteTemplate(const std::string& text) {
    controls::testing::WriteFile(f.dir / "files" / "AllUserPath" / std::string(kMapTemplateFile), text);
  }

  controls::testing::UiFixture f;
};

TEST_F(PointCommands, TwoPointDistance) {
  f.host.session.SetShareValue(11, "116.4");
  f.host.session.SetShareValue(12, "39.9");
  f.host.session.SetShareValue(5, "40.9");
  // Each point is given as longitude;latitude, the reverse of GetDistance's parameter order, and
  // the last argument names the label for the result. From 39.9 to 40.9 on one meridian is one
  // degree, or 111319.4908 metres.
  struct Case {
    const char* command;
    const char* distance;
  } cases[] = {
      {"ExecTwoPointDistance(116.4;39.9;116.4;40.9;Dist)", "111319.4908"},
      {"ExecTwoPointDistance(116.4;39.9;116.4;39.9;Dist)", "0"},
      // Without point 1: from the last position.
      {"ExecTwoPointDistance(;;116.4;@ShareValue[5];Dist)", "111319.4908"},
      {"ExecTwoPointDistance(;;116.4;39.9;Dist)", "0"},
  };
  for (const auto& c : cases) {
    logic::RResult r = f.Run({c.command});
    ASSERT_TRUE(r.Id) << c.command << " " << r.Info;
    EXPECT_EQ(Caption("Dist"), c.distance) << c.command;
  }
}

TEST_F(PointCommands, TwoPointDistanceFailures) {
  // With this text in share value 11, the case that leaves out the first longitude has no valid
  // number to fall back on.
  f.host.session.SetShareValue(11, "abc");
  // The message for a missing target ends with the name that was asked for, so an empty name
  // leaves only the fixed text.
  ExpectFailures({
      {"ExecTwoPointDistance(x;39.9;116.4;40.9;Dist)", "经纬度有错误:1"},
      {"ExecTwoPointDistance(116.4;39.9;116.4;;Dist)", "经纬度有错误:1"},
      {"ExecTwoPointDistance(116.4;39.9;1e999;40.9;Dist)", "经纬度有错误:1"},
      {"ExecTwoPointDistance(;39.9;116.4;40.9;Dist)", "经纬度有错误:1"},
      {"ExecTwoPointDistance(116.4;39.9;116.4;40.9;Nope)", "没有找到数据存放控件Nope:1"},
      {"ExecTwoPointDistance(116.4;39.9;116.4;40.9;)", "没有找到数据存放控件:1"},
  });
  // Several of the failing commands name this label, and none of them may write to it.
  EXPECT_EQ(Caption("Dist"), "");
}

TEST(ChoosePoint, NearestFarthestTiesAndInvalidLines) {
  // From (lng 116.4, lat 39.9): B and D lie one degree north and south, C two degrees north.
  const std::vector<std::string> lines = {"x,39.9,Bad", "116.4,40.9,B", "116.4,41.9,C",
                                          "116.4,38.9,D", "116.4,,Empty", "116.4,37.9,E"};
  // The first line has no valid longitude and is skipped, so the search starts from B, the first
  // valid line. Only a strictly better distance replaces the current choice, which is why B stays
  // against D and C against E.
  struct Case {
    const char* choice;
    double distance;
    const char* name;
  } cases[] = {
      {"1", 111319.4908, "B"},  // D is as near: the earlier line stays
      {"0", 222638.9816, "C"},  // E is as far
      {"2", 111319.4908, "B"},  // any other choice keeps the first valid line
      {"", 111319.4908, "B"},
  };
  for (const auto& c : cases) {
    // The numbers 1, 2 and 3 are the columns of longitude, latitude and name, counted from 1.
    const ChosenPoint p = ChoosePoint(116.4, 39.9, lines, ",", 1, 2, 3, c.choice);
    EXPECT_EQ(p.distance, c.distance) << c.choice;
    EXPECT_EQ(p.name, c.name) << c.choice;
  }
  // Text for numbers, an empty line, too few columns and a half-valid pair are all skipped. The
  // distance is then -1, which no real distance can be, so a caller can tell that nothing was
  // found.
  const ChosenPoint none = ChoosePoint(116.4, 39.9, {"a,b,A", "", "1", "c,1,C"}, ",", 1, 2, 3, "1");
  EXPECT_EQ(none.distance, -1);
  EXPECT_EQ(none.name, "");
}

TEST_F(PointCommands, AllPointDistanceWritesTheChosenPoint) {
  SetPoints({"北京|116.4|39.9|x", "bad|1|two", "天津|117.2|39.1", "近|116.4|40.9"});
  // The arguments 2;3;1 say that longitude is in column 2, latitude in column 3 and the name in
  // column 1; the extra column of the first line is ignored. The main point equals the last line,
  // hence the distance 0.
  ASSERT_TRUE(f.Run({"ExecAllPointDistance(116.4;40.9;Points;|;2;3;1;Name;Dist;1)"}).Id);
  EXPECT_EQ(Caption("Name"), "近");
  EXPECT_EQ(Caption("Dist"), "0");
  // The final 0 asks for the farthest point: 天津 lies 1.8 degrees of latitude away, 北京 only 1.
  ASSERT_TRUE(f.Run({"ExecAllPointDistance(116.4;40.9;Points;|;2;3;1;Name;Dist;0)"}).Id);
  EXPECT_EQ(Caption("Name"), "天津");
  // A memo's lines, the default separator and positions, and the last position as main point.
  f.As<webui::TUniMemo>("Notes").setText("116.4,39.9,P1\r\n116.4,40.9,P2\r\n");
  f.host.session.SetShareValue(11, "116.4");
  f.host.session.SetShareValue(12, "41.9");
  // The main point comes from share values 11 and 12, latitude 41.9, so P2 at 40.9 is one degree
  // away and P1 two. The empty arguments mean a comma and columns 1, 2 and 3.
  ASSERT_TRUE(f.Run({"ExecAllPointDistance(;;Notes;;;;;Name;Dist;1)"}).Id);
  EXPECT_EQ(Caption("Name"), "P2");
  EXPECT_EQ(Caption("Dist"), "111319.4908");
  // Only invalid lines: -1 and an empty name; missing targets are left alone.
  SetPoints({"a,b,A", "c,d,C"});
  ASSERT_TRUE(f.Run({"ExecAllPointDistance(116.4;39.9;Points;,;1;2;3;Name;Dist;1)"}).Id);
  EXPECT_EQ(Caption("Dist"), "-1");
  EXPECT_EQ(Caption("Name"), "");
  // Unlike ExecTwoPointDistance, this command still succeeds when a target control does not exist
  // or is not named.
  ASSERT_TRUE(f.Run({"ExecAllPointDistance(116.4;39.9;Points;,;1;2;3;Nope;;1)"}).Id);
}

TEST_F(PointCommands, AllPointDistanceFailures) {
  SetPoints({"116.4,39.9,A"});
  // Nope does not exist, while Dist exists but is a label and has no list of lines, so the two
  // cases get different messages.
  ExpectFailures({
      {"ExecAllPointDistance(116.4;39.9;Nope;,;1;2;3;Name;Dist;1)", "没有找到经纬度位置容器:1"},
      {"ExecAllPointDistance(116.4;39.9;Dist;,;1;2;3;Name;Dist;1)", "存放经纬度信息的容器错误:1"},
      {"ExecAllPointDistance(116.4;x;Points;,;1;2;3;Name;Dist;1)", "主经纬度有错误:1"},
      {"ExecAllPointDistance(;39.9;Points;,;1;2;3;Name;Dist;1)", "主经纬度有错误:1"},
  });
}

TEST_F(PointCommands, MapShowsTheFilledTemplate) {
  std::string templ;
  for (int i = 1; i <= 20; ++i) templ += "line" + std::to_string(i) + "\r\n";
  templ += "#MapCenterPoint#\r\n#MapPoint#\r\n</script>\r\n";
  WriteTemplate(templ);
  SetPoints({"116.4,39.9,A", "121.48,31.23,B", "113.3,23.1,C"});
  ASSERT_TRUE(f.Run({"BaiDuMark(Map;Points;;;;;0)"}).Id);
  const auto lines = util::TextList(f.As<webui::TUniURLFrame>("Map").html()).lines();
  ASSERT_EQ(lines.size(), 25u);
  // The centre is the first point of the list. The points themselves are written in reverse, so A
  // comes last and is the one without a comma.
  EXPECT_EQ(lines[20], "map.centerAndZoom(new BMap.Point(116.4,39.9), 13);");
  EXPECT_EQ(lines[21], "[113.3,23.1,\"C\"],");
  EXPECT_EQ(lines[22], "[121.48,31.23,\"B\"],");
  EXPECT_EQ(lines[23], "[116.4,39.9,\"A\"]");
  // An HTML frame of the kind takes the page too; another separator.
  f.As<webui::TUniMemo>("Notes").setText("1|2|P\r\n");
  // The sixth argument is the separator, needed here because the memo's columns are divided by a
  // bar.
  ASSERT_TRUE(f.Run({"BaiDuMark(Html;Notes;;;;|;0)"}).Id);
  EXPECT_NE(f.As<webui::TUniHTMLFrame>("Html").html().find("[1,2,\"P\"]"), std::string::npos);
}

TEST_F(PointCommands, MapDrawsOnlyWhenAskedAndWithPoints) {
  WriteTemplate("#MapPoint#\r\n");
  SetPoints({"1,2,P"});
  // A last argument of 1, or none at all, succeeds without drawing.
  ASSERT_TRUE(f.Run({"BaiDuMark(Map;Points;;;;;1)"}).Id);
  ASSERT_TRUE(f.Run({"BaiDuMark(Map;Points)"}).Id);
  // Here drawing is asked for with 0, but the list has no points. The single check at the end
  // covers all three runs, as any page drawn would still be in the frame.
  SetPoints({});
  ASSERT_TRUE(f.Run({"BaiDuMark(Map;Points;;;;;0)"}).Id);
  EXPECT_EQ(f.As<webui::TUniURLFrame>("Map").html(), "");
}

TEST_F(PointCommands, MapFailures) {
  SetPoints({"1,2,P"});
  // Pdf is a frame as well, but its FrameStyle of 2 gets the same refusal as a label. The last
  // case has valid controls and a point, so the absent template is what stops it.
  ExpectFailures({
      {"BaiDuMark(Nope;Points;;;;;0)", "没有找到地图存放控件，错误:1"},
      {"BaiDuMark(Dist;Points;;;;;0)", "地图存放控件类型错误:1"},
      {"BaiDuMark(Pdf;Points;;;;;0)", "地图存放控件类型错误:1"},
      {"BaiDuMark(Map;Nope;;;;;0)", "没有找到地图数据存放控件 错误:1"},
      // No template in the public folder: an error of the command.
      {"BaiDuMark(Map;Points;;;;;0)",
       "cannot read the map template AllUserPath/BaiDuMapPoint.txt Function : "
       "BaiDuMark(Map;Points;;;;;0):1"},
  });
}

}  // namespace
}  // namespace torvan::integration
