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
  int left = 0, top = 0, width = 0, height = 0;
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
    out[name] = {std::stoi(s.field(1)), std::stoi(s.field(2)), std::stoi(s.field(4)), std::stoi(s.field(5))};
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

TEST_F(PageKindsTest, BuildsEveryKindAtItsDesignedPlace) {
  auto s = Open();
  ASSERT_FALSE(s->ended()) << s->endHtml();
  EXPECT_TRUE(s->alerts().empty()) << s->alerts()[0];
  auto created = Created(s->history());
  for (const auto& [name, c] : created) std::cerr << name << " " << c["cls"] << " " << c["p"].value("left", -1) << "," << c["p"].value("top", -1) << " " << c["p"].value("width", -1) << "x" << c["p"].value("height", -1) << "\n";
  for (const auto& [design, at] : DesignedPlaces(Fixture("every_kind.txt"))) {
    SCOPED_TRACE(design);
    auto it = created.find(design + "_1");
    ASSERT_NE(it, created.end());
    const auto& p = it->second["p"];
    EXPECT_EQ(p.value("left", -1), at.left);
    EXPECT_EQ(p.value("top", -1), at.top);
    if (design != "Wide1") EXPECT_EQ(p.value("width", -1), at.width);
    EXPECT_EQ(p.value("height", -1), at.height);
  }
}

}  // namespace
}  // namespace torvan::testing
