/*
 * Runs CopyVYXSystem script lines through a button click on a fake host and checks the values they
 * leave in the session's UserList. The host answers directory queries from a map keyed by
 * application id, keeps the queries in order and counts showings of the copy window. A good run
 * looks up the source, then the target, fills the S_ and D_ values and shows the window once; a
 * failed lookup ends in an error with no window.
 */
#include "server/app_copy/copy_command.h"

#include <gtest/gtest.h>

#include <map>

#include "unit/logic/logic_fixture.h"
#include "util/connect_string.h"

namespace torvan::server {
namespace {

using logic::testing::FakeHost;
using logic::testing::Numbered;

logic::CommandTable& Table() {
  // Built on first use and shared, because each host keeps only a pointer to it.
  static logic::CommandTable table = [] {
    logic::CommandTable t = logic::testing::FixtureTable();
    BindAppCopyCommands(t);
    return t;
  }();
  return table;
}

// A host whose directory answers per application and that records the copy window's showing.
class CopyHost : public FakeHost {
 public:
  CopyHost() {
    table = &Table();
    // The script argument @Src is read from this control, so the source id becomes shop, while
    // copy is passed literally.
    controls["Src"].value = "shop";
    // A leftover entry that lets the first test prove the command clears the list.
    session.UserList.add("LoadFile.TableName=Old");
  }
  std::string DirectoryRequest(std::string_view query) override {
    requests.emplace_back(query);
    // The closing & is part of the match, so a reply for shop would not answer a query for shop2.
    for (const auto& [app, reply] : replies)
      if (query.find("&HYDWID=" + app + "&") != std::string_view::npos) return reply;
    return "VYX_ERROR<p>unknown";
  }
  util::Status ShowCopyVYXSystemForm() override {
    ++shown;
    return util::Status::success();
  }
  std::map<std::string, std::string> replies;
  std::vector<std::string> requests;
  int shown = 0;
};

// Fields are separated by <p>. The tests expect the fourth and fifth as S_DS_IP and S_DS_Port and
// the next two as S_WEB_IP and S_WEB_Port.
const std::string kShop = "VYX_OK<p>shop<p>Shop<p>10.0.0.5<p>9105<p>10.0.0.6<p>8081<p>pw1<p>MSSQL";
const std::string kCopy = "VYX_OK<p>copy<p>Copy<p>10.0.0.7<p>9107<p>10.0.0.8<p>8082<p>pw2<p>MSSQL";

TEST(CopyVYXSystem, LooksUpBothApplicationsAndOpensTheWindow) {
  CopyHost h;
  h.replies = {{"shop", kShop}, {"copy", kCopy}};
  h.SetScript("Button1", Numbered({"CopyVYXSystem(@Src;copy;Done)"}));
  logic::RResult r = h.Click("Button1");
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(h.shown, 1);
  EXPECT_EQ(h.requests, (std::vector<std::string>{
                            "Function=get_app_all_info&HYDWID=shop&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_COPYVYXSYSTEM",
                            "Function=get_app_all_info&HYDWID=copy&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_COPYVYXSYSTEM"}));
  const util::TextList& u = h.session.UserList;
  EXPECT_EQ(u.value("LoadFile.TableName"), "");  // the list starts empty
  EXPECT_EQ(u.value("S_HYDWID"), "shop");
  EXPECT_EQ(u.value("S_DS_IP"), "10.0.0.5");
  EXPECT_EQ(u.value("S_DS_Port"), "9105");
  EXPECT_EQ(u.value("S_WEB_IP"), "10.0.0.6");
  EXPECT_EQ(u.value("S_WEB_Port"), "8081");
  // TORVAN_shop is not in the reply; it is expected to be TORVAN_ followed by the application id.
  EXPECT_EQ(u.value("S_ConnectStr"),
            util::BuildConnectString("pw1", "shop", "TORVAN_shop", "10.0.0.5", "9105", "MSSQL"));
  EXPECT_EQ(u.value("D_HYDWID"), "copy");
  EXPECT_EQ(u.value("D_WEB_Port"), "8082");
  EXPECT_EQ(u.value("D_ConnectStr"),
            util::BuildConnectString("pw2", "copy", "TORVAN_copy", "10.0.0.7", "9107", "MSSQL"));
  EXPECT_EQ(u.value("PageCount"), "1");
  EXPECT_EQ(u.value("ExecLogicalControl"), "Done");
}

TEST(CopyVYXSystem, AnUnknownApplicationStopsBeforeTheWindow) {
  struct Case {
    std::map<std::string, std::string> replies;
    std::string info;
  };
  // Each case leaves one id without a reply, so the host's fallback text must appear after the
  // message for that side.
  const Case cases[] = {
      {{{"copy", kCopy}}, "Get Source VYX App Information Error:VYX_ERROR<p>unknown"},
      {{{"shop", kShop}}, "Get Target VYX App Information Error:VYX_ERROR<p>unknown"},
  };
  for (const auto& c : cases) {
    CopyHost h;
    h.replies = c.replies;
    h.SetScript("Button1", Numbered({"CopyVYXSystem(@Src;copy;Done)"}));
    logic::RResult r = h.Click("Button1");
    EXPECT_FALSE(r.Id);
    EXPECT_EQ(r.Info, c.info + ":1");  // the failed line's number follows
    EXPECT_EQ(h.shown, 0);
  }
}

}  // namespace
}  // namespace torvan::server
