// Blocking work never holds up cheap requests: administrative commands run on their own bounded
// pool, and a session that waits on a slow peer never delays another session.
#include "webui/web_server.h"

#include <gtest/gtest.h>

#include <tuple>

#include "unit/webui/web_server_fixture.h"

namespace torvan::webui {
namespace {

using namespace testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

class WebServerPoolsTest : public WebServerTest {
 protected:
  // Requests sent and left waiting for their answers.
  std::vector<std::unique_ptr<Client>> sendWithoutReading(int n, http::verb verb, const std::string& target,
                                                          const std::function<std::string(int)>& body) {
    std::vector<std::unique_ptr<Client>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(std::make_unique<Client>(server_->port()));
      out.back()->write(verb, target, body ? body(i) : std::string());
    }
    std::this_thread::sleep_for(milliseconds(300));  // until they have reached their handlers
    return out;
  }
  void expectAnswersWithinOneSecond(http::verb verb, const std::string& target, const std::string& body = {}) {
    auto r = AnswerWithin(seconds(1), server_->port(), verb, target, body);
    ASSERT_TRUE(r) << target << " did not answer within 1 s";
    EXPECT_EQ(r->result(), http::status::ok) << target << " " << r->body();
  }
};

TEST_F(WebServerPoolsTest, SlowCommandsLeaveEverythingElseAnswering) {
  cfg_.commandThreads = 2;
  cfg_.commandQueueLimit = 4;
  hooks_.isCommandPath = [](std::string_view path) { return path == "/Slow" || path == "/Version"; };
  auto answer = hooks_.httpCommand;
  hooks_.httpCommand = [this, answer](const HttpRequestInfo& r) -> std::optional<std::string> {
    if (r.path != "/Slow") return answer(r);
    gate_.wait();
    return "slow";
  };
  cfg_.maxSessions = 5;
  auto& srv = start();
  const std::string page = Client(srv.port()).get("/").body();
  auto slow = sendWithoutReading(10, http::verb::get, "/Slow", nullptr);
  expectAnswersWithinOneSecond(http::verb::get, "/files/SRC/pic.png");
  expectAnswersWithinOneSecond(http::verb::post, "/x/event", Click(page, "btn"));
  expectAnswersWithinOneSecond(http::verb::get, "/app?HYDWID=demo");
  // Past the queue a command is refused at once instead of waiting.
  auto busy = AnswerWithin(seconds(1), srv.port(), http::verb::get, "/Slow");
  ASSERT_TRUE(busy) << "a command past the queue did not answer within 1 s";
  EXPECT_EQ(busy->result(), http::status::service_unavailable);
  EXPECT_EQ(busy->body(), "VYX_ERROR busy");
  gate_.open();
  int answered = 0;
  for (auto& c : slow) {
    auto r = c->read();
    if (r.result() == http::status::ok && r.body() == "slow") ++answered;
  }
  EXPECT_EQ(answered, 6);  // two running and four queued
}

// Without a way to tell commands apart every request meets the command hook; /Version and the
// events of other sessions still answer while every core worker waits in a session.
TEST_F(WebServerPoolsTest, BlockedSessionsNeverDelayAnotherSession) {
  for (bool commandPaths : {false, true}) {
    SCOPED_TRACE(commandPaths ? "with command paths" : "every request through the hook");
    if (commandPaths) hooks_.isCommandPath = [](std::string_view path) { return path == "/Version"; };
    cfg_.maxSessions = 20;
    auto& srv = start();
    std::vector<std::string> pages;
    for (int i = 0; i < 9; ++i) pages.push_back(Client(srv.port()).get("/").body());
    auto blocked = sendWithoutReading(8, http::verb::post, "/x/event",
                                      [&](int i) { return Click(pages[static_cast<std::size_t>(i)], "slow"); });
    expectAnswersWithinOneSecond(http::verb::post, "/x/event", Click(pages[8], "btn"));
    expectAnswersWithinOneSecond(http::verb::get, "/Version");
    gate_.open();
    for (auto& c : blocked) EXPECT_EQ(c->read().result(), http::status::ok);
    server_.reset();
    gate_.close();
  }
}

// A connection whose answer is out serves its next request at once, even when the event that
// answered it had further work of its session queued behind it that now blocks: a browser reuses
// that connection for any page of the site, other sessions' included.
TEST_F(WebServerPoolsTest, AnAnsweredConnectionNeverWaitsForItsSessionsQueuedWork) {
  Gate first;
  auto mainShown = hooks_.mainShown;
  hooks_.mainShown = [&first, mainShown](WebSession& s) {
    mainShown(s);
    auto& hold = s.mainWindow().create<TUniButton>();
    hold.setName("hold");
    hold.on("click", [&first](EventArgs&) { first.wait(); });
  };
  cfg_.maxSessions = 5;
  auto& srv = start();
  const std::string page = Client(srv.port()).get("/").body();
  const std::string other = Client(srv.port()).get("/").body();
  // Every read and write of the reused connection gives up after 3 s.
  Client reused(srv.port(), seconds(3));
  reused.write(http::verb::post, "/x/event", Click(page, "hold"));
  std::this_thread::sleep_for(milliseconds(300));
  Client queued(srv.port());
  queued.write(http::verb::post, "/x/event", Click(page, "slow"));  // waits for "hold", then blocks
  std::this_thread::sleep_for(milliseconds(300));
  first.open();
  EXPECT_EQ(reused.read().result(), http::status::ok);
  std::this_thread::sleep_for(milliseconds(300));  // "slow" runs and blocks now
  for (const auto& [verb, target, body] :
       {std::tuple{http::verb::post, "/x/event", Click(other, "btn")},
        std::tuple{http::verb::get, "/files/SRC/pic.png", std::string()}}) {
    SCOPED_TRACE(target);
    std::optional<Response> r;
    try {
      r = reused.send(verb, target, body);
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(r) << "the reused connection did not answer while its session's queued work blocks";
    EXPECT_EQ(r->result(), http::status::ok) << r->body();
  }
  // The same session's next event waits for "slow", as the event order wants.
  reused.write(http::verb::post, "/x/event", Click(page, "btn"));
  gate_.open();
  EXPECT_EQ(reused.read().result(), http::status::ok);
  EXPECT_EQ(queued.read().result(), http::status::ok);
}

}  // namespace
}  // namespace torvan::webui
