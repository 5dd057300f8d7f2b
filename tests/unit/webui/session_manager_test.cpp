/*
 * Tests the session manager without a server: ids, the session limit, time-outs, the order of
 * tasks and one-time downloads. Most tests pass nullptr as the executor, and a posted task has
 * then run when post returns; the ordering test hands tasks to a thread pool instead. Time-outs
 * are driven by hand, with a short sleep followed by a call to sweep. The configuration and the
 * hooks are locals declared before the manager, so they outlive it.
 */
#include "webui/session_manager.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "webui/session.h"

namespace torvan::webui {
namespace {

// Behind a proxy each runtime tags its ids with its instance id, and knows another's tag.
TEST(SessionManager, IdsCarryTheInstanceTagAndAnotherTagIsForeign) {
  struct Case {
    const char* instance;
    const char* id;
    bool foreign;
  };
  // A tag has to match as a whole: neither a-0123 for ab nor ab-0123 for a counts as the runtime's
  // own, and an id without a tag is foreign to a runtime that has one.
  const Case cases[] = {
      {"", "0123abcd", false}, {"", "a-0123", true},   {"a", "a-0123", false},
      {"a", "b-0123", true},   {"a", "0123abcd", true}, {"ab", "a-0123", true},
      {"a", "ab-0123", true},  {"a", "-0123", true},
  };
  for (const auto& c : cases) {
    ServerConfig cfg;
    cfg.instanceId = c.instance;
    Hooks hooks;
    SessionManager m(cfg, hooks, nullptr);
    EXPECT_EQ(m.foreign(c.id), c.foreign) << c.instance << " " << c.id;
    const std::string id = m.create({}, "x")->id();
    // The random part is 32 characters, so whatever stands before it is the tag: an id of 34
    // characters for instance a leaves a-.
    EXPECT_EQ(id.substr(0, id.size() - 32), c.instance[0] ? std::string(c.instance) + "-" : "") << id;
    EXPECT_FALSE(m.foreign(id));
    EXPECT_FALSE(m.foreign(m.addDownload({})));
  }
}

TEST(SessionManager, RefusesSessionsBeyondTheLimitAndIdsAreRandomHex) {
  ServerConfig cfg;
  cfg.maxSessions = 2;
  Hooks hooks;
  SessionManager m(cfg, hooks, nullptr);
  auto a = m.create({}, "1.2.3.4");
  auto b = m.create({}, "1.2.3.4");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(m.create({}, "1.2.3.4"));
  EXPECT_EQ(a->id().size(), 32u);
  EXPECT_EQ(a->id().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->id(), b->id());
  EXPECT_EQ(a->remoteAddress(), "1.2.3.4");
  // Ending one makes room again, and its id is remembered as ended.
  a->terminate("bye");
  // The empty task gives the manager the chance to drop the ended session before the count is
  // read.
  m.post(a, [] {});
  EXPECT_EQ(m.count(), 1u);
  SessionManager::Lookup how;
  EXPECT_FALSE(m.find(a->id(), &how));
  EXPECT_EQ(how, SessionManager::Lookup::Ended);
  EXPECT_FALSE(m.find("0123", &how));
  EXPECT_EQ(how, SessionManager::Lookup::Unknown);
  EXPECT_TRUE(m.create({}, "x"));
}

TEST(SessionManager, TimeoutAsksTheHookWhichMayExtend) {
  ServerConfig cfg;
  cfg.sessionTimeoutMs = 0;
  int asked = 0, ended = 0;
  Hooks hooks;
  // A positive answer extends the session by that many milliseconds, and 0 lets it end.
  hooks.sessionTimeout = [&](WebSession&) -> std::int64_t { return ++asked == 1 ? 60000 : 0; };
  hooks.sessionEnded = [&](WebSession&) { ++ended; };
  SessionManager m(cfg, hooks, nullptr);
  auto s = m.create({}, "");
  const std::string id = s->id();
  // With a time-out of 0 the session is due as soon as the clock has moved on.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m.sweep();  // first time-out: extended by 60 s
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(m.find(id));
  m.sweep();  // not due yet
  EXPECT_EQ(asked, 1);
  // Takes back the extension, so that the next sweep finds the session due without a wait of 60
  // seconds.
  s->setTimeoutMs(0);
  m.touch(*s);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m.sweep();  // second time-out: the hook answers 0, the session ends
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(m.find(id));
}

// A sweep looks at the sessions only once the earliest time-out may have passed; a session that
// starts later with a shorter time-out than all the others is still ended on time.
TEST(SessionManager, ALaterSessionWithAShorterTimeOutIsSweptOnTime) {
  ServerConfig cfg;
  cfg.sessionTimeoutMs = 60000;
  Hooks hooks;
  SessionManager m(cfg, hooks, nullptr);
  auto lasting = m.create({}, "");
  m.sweep();
  // The new value has to reach a manager that already exists, so this relies on create reading the
  // caller's configuration. The sweep above saw only a time-out a minute away, and the new session
  // must bring the next look forward.
  cfg.sessionTimeoutMs = 0;
  auto brief = m.create({}, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m.sweep();
  EXPECT_FALSE(m.find(brief->id()));
  EXPECT_TRUE(m.find(lasting->id()));
}

TEST(SessionManager, TouchedSessionsDoNotTimeOut) {
  ServerConfig cfg;
  cfg.sessionTimeoutMs = 10000;
  Hooks hooks;
  SessionManager m(cfg, hooks, nullptr);
  auto s = m.create({}, "");
  m.sweep();
  EXPECT_TRUE(m.find(s->id()));
}

TEST(SessionManager, TasksOfOneSessionRunOneAtATimeInOrder) {
  ServerConfig cfg;
  Hooks hooks;
  boost::asio::thread_pool pool(4);
  SessionManager m(cfg, hooks, [&](SessionManager::Task t) { boost::asio::post(pool, std::move(t)); });
  auto a = m.create({}, "");
  auto b = m.create({}, "");
  constexpr int kTasks = 400;
  std::atomic<int> inA{0}, inB{0}, overlap{0}, done{0};
  std::vector<int> orderA, orderB;
  for (int i = 0; i < kTasks; ++i) {
    m.post(a, [&, i] {
      // A count other than zero on entry means that another task of the same session is still
      // running.
      if (inA.fetch_add(1) != 0) overlap++;
      // The vector has no lock of its own; it relies on the manager running one task of a session
      // at a time.
      orderA.push_back(i);
      // Gives the other pool threads an opening to overlap, if the manager allowed it.
      std::this_thread::yield();
      inA--;
      done++;
    });
    m.post(b, [&, i] {
      if (inB.fetch_add(1) != 0) overlap++;
      orderB.push_back(i);
      std::this_thread::yield();
      inB--;
      done++;
    });
  }
  // Waits for the pool to finish its work, so the vectors can be read from this thread afterwards.
  pool.join();
  ASSERT_EQ(done.load(), 2 * kTasks);
  EXPECT_EQ(overlap.load(), 0);
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_EQ(orderA[static_cast<std::size_t>(i)], i);
    ASSERT_EQ(orderB[static_cast<std::size_t>(i)], i);
  }
}

TEST(SessionManager, DownloadsAreOneTime) {
  ServerConfig cfg;
  Hooks hooks;
  SessionManager m(cfg, hooks, nullptr);
  DownloadItem d;
  d.bytes = "x";
  d.name = "a.txt";
  const std::string t = m.addDownload(d);
  EXPECT_TRUE(m.takeDownload(t));
  EXPECT_FALSE(m.takeDownload(t));
  EXPECT_FALSE(m.takeDownload("nope"));
}

}  // namespace
}  // namespace torvan::webui
