/*
 * Drives the UseCookie command both ways on a page of three labels. Operation 0 writes cookies,
 * which show up as ops taken from the host environment; operation 1 reads them, which needs a
 * request, so the commands run inside an ajax handler whose event carries the Cookie header. Ops
 * are taken before a check that must see only its own changes.
 */
#include "integration/services/cookies.h"

#include <gtest/gtest.h>

#include <ctime>

#include "integration/services/services.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"
#include "webui/http_util.h"
#include "webui/window.h"

namespace torvan::integration {
namespace {

using controls::testing::UiFixture;
using nlohmann::json;

class Cookies : public ::testing::Test {
 protected:
  void SetUp() override {
    BindServiceCommands(f.host.table);
    f.Build({{"A", 8, {}}, {"B", 8, {}}, {"Src", 8, {}}});
    f.host.env.takeOps();
  }
  // The cookie ops of the changes since the last call: name, value, path, expiry.
  std::vector<std::vector<std::string>> Written() {
    std::vector<std::vector<std::string>> out;
    for (const auto& op : f.host.env.takeOps())
      if (op["op"] == "cookie") out.push_back({op["name"], op["value"], op["path"], op["expires"]});
    return out;
  }
  // Runs the commands inside a request whose Cookie header is `header`.
  logic::RResult RunWithCookies(const std::string& header,
                                const std::vector<std::string>& commands) {
    logic::RResult r;
    // The result is stored while raw() dispatches the event, so the handler has to run before
    // raw() returns.
    f.host.env.mainWindow().onAjax = [&](webui::EventArgs&) { r = f.Run(commands); };
    webui::ClientEvent ev;
    ev.window = "w0";
    ev.name = "Read";
    ev.cookieHeader = header;
    f.host.env.raw(ev);
    return r;
  }
  std::string Caption(std::string_view name) { return f.As<webui::TUniLabel>(name).caption(); }
  UiFixture f;
};

std::string ExpiresIn(int days) { return webui::HttpDate(CookieExpiry(util::Today(), days)); }

TEST(CookieExpiry, IsLocalMidnightOfTheDayAhead) {
  // Late December and an afternoon time make the sums visible: the 30th plus 3 days is 2 January,
  // and 15:45:10 has to fall back to 00:00:00.
  const util::DateTime today{2026, 12, 30, 15, 45, 10, 5};
  for (const auto& [days, day] : {std::pair{3, 2}, std::pair{0, 30}, std::pair{-1, 29}}) {
    const std::time_t t = std::chrono::system_clock::to_time_t(CookieExpiry(today, days));
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_mday, day) << days;
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0) << days;
  }
}

TEST_F(Cookies, WritesEveryNamedCookieWithPathAndExpiry) {
  f.As<webui::TUniLabel>("Src").setCaption("x");
  ASSERT_TRUE(f.Run({"UseCookie(0;a,b;@Src;3;;0)"}).Id);
  // One value for two names goes to the first; b is still written, with an empty value.
  EXPECT_EQ(Written(), (std::vector<std::vector<std::string>>{{"a", "x", "/", ExpiresIn(3)},
                                                              {"b", "", "/", ExpiresIn(3)}}));
  // Days that are not a number keep the cookie a week; the hexadecimal form on request.
  ASSERT_TRUE(f.Run({"UseCookie(0;k;AB,C;abc;;1)"}).Id);
  // The comma splits AB,C and k takes the first part. A is 0041 and B is 0042, four digits to a
  // character.
  EXPECT_EQ(Written(),
            (std::vector<std::vector<std::string>>{{"k", "00410042", "/", ExpiresIn(7)}}));
}

TEST_F(Cookies, ReadsCookiesBackIntoControls) {
  f.As<webui::TUniLabel>("B").setCaption("kept");
  // The value holds an encoded comma, which has to survive as text in A and not split anything.
  ASSERT_TRUE(RunWithCookies("a=%E5%80%BC%2C1; other=z", {"UseCookie(1;a,b;;;A,B;0)"}).Id);
  EXPECT_EQ(Caption("A"), "值,1");
  EXPECT_EQ(Caption("B"), "kept");  // no cookie b: its control keeps its text
  ASSERT_TRUE(RunWithCookies("a=00410042; b=zz", {"UseCookie(1;a,b;;;A,B;1)"}).Id);
  EXPECT_EQ(Caption("A"), "AB");
  EXPECT_EQ(Caption("B"), "");  // not hexadecimal: empty
}

TEST_F(Cookies, FailuresAndOtherOperations) {
  const struct {
    std::string header, command, info;
  } cases[] = {
      {"a=1", "UseCookie(1;;;;A;0)", "关键字不能为空:1"},
      {"a=1", "UseCookie(0;;x;;;0)", "关键字不能为空:1"},
      {"a=1; b=2", "UseCookie(1;a,b;;;A,Nope;0)", "没有找到数据存放控件A,Nope:1"},
  };
  for (const auto& c : cases) {
    logic::RResult r = RunWithCookies(c.header, {c.command});
    EXPECT_FALSE(r.Id) << c.command;
    // The number after the colon is the position of the failing command in the run.
    EXPECT_EQ(r.Info, c.info) << c.command;
  }
  f.host.env.takeOps();
  // Operation 2 succeeds without writing, although its arguments name a cookie and a value.
  ASSERT_TRUE(RunWithCookies("a=1", {"UseCookie(2;a;x;;A;0)"}).Id);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace torvan::integration
