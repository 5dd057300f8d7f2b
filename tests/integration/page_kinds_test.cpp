// A page holding every control kind, a panel with children and a page control with two tab
// sheets, stored through the data server as the start page: the session builds each control where
// its Start record puts it, scripts read and write control values, pages switch slots without
// being rebuilt, and broken page definitions never take the runtime down.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "integration/runtime_stack.h"
#include "pages/page_definition.h"
#include "support/browser_session.h"
#include "util/codec.h"

namespace torvan::testing {
namespace {

// The fixture pages are kept with plain line ends; page texts use CR LF.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TORVAN_SOURCE_DIR) + "/tests/fixtures/pages/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string out;
  for (char c : ss.str()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Placed {
  int kind = 0, left = 0, top = 0, width = 0, height = 0;
};

// Design name -> the position its Start record gives, for every control of the page.
std::map<std::string, Placed> DesignedPlaces(const std::string& text) {
  pages::PageDefinition page(text);
  util::TextList list;
  pages::GetMyControlNameList(list, page, true);
  std::map<std::string, Placed> out;
  for (std::size_t i = 0; i < list.count(); ++i) {
    const std::string name = list[i].substr(0, list[i].find('='));
    auto s = pages::GetPropertiesStr(page.controlProperty(name, "Start"));
    if (s.field(3).empty()) continue;  // tab sheets have no block of their own
    out[name] = {std::stoi(s.field(3)), std::stoi(s.field(1)), std::stoi(s.field(2)), std::stoi(s.field(4)), std::stoi(s.field(5))};
  }
  return out;
}

class PageKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSystemTables(data_, "");
    StorePage(data_, "MainPage", Fixture("every_kind.txt"));
    StorePage(data_, "Second", Fixture("second.txt"));
    WriteFile(dir_.path() / "apps.ini", DirectoryEntry("demo", data_.port));
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n");
  }

  std::unique_ptr<BrowserSession> Open(const std::string& page = {}) {
    std::string query = "HYDWID=demo";
    if (!page.empty()) query += "&PageName=" + util::TextToHex(page);
    auto s = std::make_unique<BrowserSession>(runtime_->port, query);
    s->reportScreen(390, 844);
    s->follow();
    return s;
  }

  // The create ops by control name.
  static std::map<std::string, nlohmann::json> Created(const nlohmann::json& ops) {
    std::map<std::string, nlohmann::json> out;
    for (const auto& op : ops)
      if (op["op"] == "create" && op["p"].contains("name")) out[op["p"]["name"]] = op;
    return out;
  }

  // An event of one control, with the values the browser reports for others.
  nlohmann::json ControlEvent(BrowserSession& s, const std::string& id, const std::string& name,
                              const nlohmann::json& values = nlohmann::json::object()) {
    nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", id}, {"e", name},
                         {"p", nlohmann::json::array()}, {"v", values}};
    HttpReply r = HttpCall(runtime_->port, "POST", "/x/event", rq.dump());
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_discarded() || !j.contains("ops")) throw std::runtime_error("bad reply: " + r.body);
    return j["ops"];
  }

  static bool SetsCaption(const nlohmann::json& ops, const std::string& id, const std::string& caption) {
    for (const auto& op : ops)
      if (op["op"] == "set" && op["id"] == id && op["p"].value("caption", "") == caption) return true;
    return false;
  }

  TempDir dir_;
  DataServerProcess data_;
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
};

// The class each kind code builds with the properties the fixture gives.
const std::map<int, std::string> kClassOfKind = {
    {1, "edit"}, {13, "edit"}, {25, "numberedit"}, {3, "combobox"}, {4, "memo"},
    {5, "datetime"}, {6, "datetime"}, {7, "datetime"}, {8, "label"}, {26, "label"},
    {27, "label"}, {32, "label"}, {2, "image"}, {17, "image"}, {14, "checkbox"},
    {15, "progress"}, {18, "radio"}, {9, "button"}, {23, "button"}, {300, "button"},
    {10, "image"}, {28, "button"}, {11, "grid"}, {12, "listbox"}, {19, "panel"},
    {31, "scrollbox"}, {20, "htmlframe"}, {29, "htmlframe"}, {21, "pagecontrol"},
    {22, "listbox"}, {24, "listbox"}};

TEST_F(PageKindsTest, BuildsEveryKindAtItsDesignedPlace) {
  auto s = Open();
  ASSERT_FALSE(s->ended()) << s->endHtml();
  for (const auto& a : s->alerts()) ADD_FAILURE() << a;
  auto created = Created(s->history());
  for (const auto& [design, at] : DesignedPlaces(Fixture("every_kind.txt"))) {
    SCOPED_TRACE(design);
    auto it = created.find(design + "_1");
    ASSERT_NE(it, created.end());
    const auto& p = it->second["p"];
    EXPECT_EQ(it->second["cls"], kClassOfKind.at(at.kind));
    // Logic holders carry a script only: hidden, never placed.
    if (at.kind == 23 || at.kind == 300) {
      EXPECT_FALSE(p.value("visible", true));
      continue;
    }
    EXPECT_EQ(p.value("left", -1), at.left);
    EXPECT_EQ(p.value("top", -1), at.top);
    // The anchored edit reaches 10 pixels short of the right edge of the 390-pixel page.
    EXPECT_EQ(p.value("width", -1), design == "Wide1" ? 390 - 10 - at.left : at.width);
    EXPECT_EQ(p.value("height", -1), at.height);
  }
  // The page slots have no border of their own, so the page's client area starts at 0,0.
  EXPECT_EQ(created.at("MyScrollBox1")["p"].value("border", true), false);
  // Containers hold their children; each tab sheet is named as listed and holds its own.
  auto parentOf = [&](const std::string& name) { return created.at(name)["parent"]; };
  EXPECT_EQ(parentOf("PanelLabel_1"), created.at("Panel1_1")["id"]);
  EXPECT_EQ(parentOf("PanelEdit_1"), created.at("Panel1_1")["id"]);
  ASSERT_EQ(created.count("Sheet1_1"), 1u);
  ASSERT_EQ(created.count("Sheet2_1"), 1u);
  EXPECT_EQ(parentOf("Sheet1_1"), created.at("Pages1_1")["id"]);
  EXPECT_EQ(created.at("Sheet2_1")["p"].value("caption", ""), "页签二");
  EXPECT_EQ(parentOf("SheetLabel_1"), created.at("Sheet1_1")["id"]);
  EXPECT_EQ(parentOf("SheetEdit_1"), created.at("Sheet2_1")["id"]);
}

// Id of the control created under a run-time name.
std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

bool CreatesAny(const nlohmann::json& ops) {
  for (const auto& op : ops)
    if (op["op"] == "create") return true;
  return false;
}

TEST_F(PageKindsTest, ScriptsReadAndWriteControlValues) {
  auto s = Open();
  ASSERT_FALSE(s->ended()) << s->endHtml();
  const std::string edit = IdOf(*s, "Edit1_1"), number = IdOf(*s, "Number1_1");
  auto ops = ControlEvent(*s, IdOf(*s, "Button1_1"), "click",
                          {{edit, {{"text", "你好 O'Brien"}}}, {number, {{"text", "21"}}}});
  EXPECT_TRUE(SetsCaption(ops, IdOf(*s, "Label1_1"), "你好 O'Brien")) << ops.dump();
  EXPECT_TRUE(SetsCaption(ops, IdOf(*s, "Doubled_1"), "42")) << ops.dump();
  // The value stays on the server: a second click without new values reads it again.
  ops = ControlEvent(*s, IdOf(*s, "Button1_1"), "click", {{edit, {{"text", "x"}}}});
  EXPECT_TRUE(SetsCaption(ops, IdOf(*s, "Label1_1"), "x")) << ops.dump();
}

TEST_F(PageKindsTest, PagesSwitchSlotsWithoutBeingRebuilt) {
  auto s = Open();
  ASSERT_FALSE(s->ended()) << s->endHtml();
  auto first = ControlEvent(*s, IdOf(*s, "Open2_1"), "click");
  auto made = Created(first);
  ASSERT_FALSE(made.empty()) << first.dump();
  std::string back;
  for (const auto& [name, op] : made)
    if (name.rfind("Back1_", 0) == 0) back = op["id"];
  ASSERT_FALSE(back.empty()) << first.dump();
  EXPECT_EQ(made.count("Edit1_1"), 0u);

  auto again = ControlEvent(*s, back, "click");
  EXPECT_FALSE(again.empty());
  EXPECT_FALSE(CreatesAny(again)) << again.dump();
  auto third = ControlEvent(*s, IdOf(*s, "Open2_1"), "click");
  EXPECT_FALSE(third.empty());
  EXPECT_FALSE(CreatesAny(third)) << third.dump();
  for (const auto& op : third)
    if (op["op"] == "alert") ADD_FAILURE() << op.dump();
}

// Broken start pages: each ends with its message or leaves the session usable, and the runtime
// goes on serving other sessions.
struct BadPage {
  const char* name;
  std::string text;
  const char* ending;  // the session ends with this message; empty: the session goes on
  const char* alert;   // the start of an expected message box, or empty
  friend void PrintTo(const BadPage& c, std::ostream* os) { *os << c.name; }
};

std::string Sectioned(const std::string& controls, const std::string& blocks) {
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\n" + controls +
         "</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n" + blocks;
}

std::string Junk(std::size_t n) {
  std::string out;
  std::uint32_t x = 2463534242u;
  while (out.size() < n) {
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    char c = static_cast<char>(x & 0xFF);
    if (c != '\0') out += c;
  }
  return out;
}

class BadPages : public PageKindsTest, public ::testing::WithParamInterface<BadPage> {};

TEST_P(BadPages, NeverTakeTheRuntimeDown) {
  const auto& c = GetParam();
  StorePage(data_, "Bad", c.text);
  auto s = Open("Bad");
  if (*c.ending) {
    EXPECT_TRUE(s->ended() && s->endHtml().find(c.ending) != std::string::npos) << s->endHtml();
  } else {
    ASSERT_FALSE(s->ended()) << s->endHtml();
    // Still answering events.
    EXPECT_NO_THROW(s->event("NoSuchEvent"));
  }
  auto alerts = s->alerts();
  if (*c.alert) {
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].rfind(c.alert, 0), 0u) << alerts[0];
  }
  // The control after a failing one is not built.
  EXPECT_EQ(Created(s->history()).count("After_1"), 0u);
  auto good = Open();
  EXPECT_FALSE(good->ended()) << good->endHtml();
  EXPECT_EQ(Created(good->history()).count("Edit1_1"), 1u);
}

const std::string kAfter = "<Control_After>\r\nStart=10<c>100<c>8<c>100<c>30<c><c>after\r\n</Control_After>\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPages,
    ::testing::Values(
        BadPage{"no_sections", "just text\r\nOutSideOpenPage=1\r\n", "Bad不可打开的页面，非法用户！系统终止", ""},
        BadPage{"no_control_list", "<Config>\r\n</Config>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n", "", ""},
        BadPage{"listed_control_without_block", Sectioned("Ghost=Control\r\nAfter=Control\r\n", kAfter), "", "控件 : Ghost "},
        BadPage{"non_integer_kind", Sectioned("K=Control\r\nAfter=Control\r\n",
                "<Control_K>\r\nStart=10<c>10<c>abc<c>100<c>30\r\n</Control_K>\r\n" + kAfter), "",
                "控件 : K 'abc' is not a valid integer value"},
        BadPage{"size_beyond_integers", Sectioned("W=Control\r\nAfter=Control\r\n",
                "<Control_W>\r\nStart=10<c>10<c>1<c>99999999999<c>30\r\n</Control_W>\r\n" + kAfter), "",
                "控件 : W "},
        BadPage{"absurd_sizes", Sectioned("A=Control\r\nB=Control\r\nP=Panel\r\n",
                "<Control_A>\r\nStart=-2147483648<c>2147483647<c>8<c>2147483647<c>-5<c><c>x<c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c>1<c>2147483647<c>1\r\n</Control_A>\r\n"
                "<Control_B>\r\nStart=2147483647<c>10<c>1<c>-2147483648<c>2147483647<c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c>2147483647<c>1\r\n</Control_B>\r\n"
                "<Control_P>\r\nStart=0<c>0<c>19<c>2147483647<c>2147483647\r\n</Control_P>\r\n<Panel_P>\r\nC=Control\r\n</Panel_P>\r\n"
                "<Control_C>\r\nStart=2147483647<c>2147483647<c>8<c>10<c>10<c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c><c>1\r\n</Control_C>\r\n"), "", ""},
        BadPage{"binary_junk", Sectioned("X=Control\r\nY=Control\r\n",
                "<Control_X>\r\nStart=" + Junk(3000) + "\r\n</Control_X>\r\n<Control_Y>\r\n" + Junk(3000) +
                "\r\n</Control_Y>\r\n" + Junk(2000)), "", ""},
        BadPage{"junk_only", Junk(6000), "Bad不可打开的页面，非法用户！系统终止", ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace torvan::testing
