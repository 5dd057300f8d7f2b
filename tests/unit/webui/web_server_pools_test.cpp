// Blocking work never holds up cheap requests: administrative commands run on their own bounded
// pool, and a session that waits on a slow peer never delays another session.
#include "webui/web_server.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace torvan::webui
