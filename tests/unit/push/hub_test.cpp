#include "push/hub.h"

#include "push/relay.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvan::push {
namespace {

struct FakePeer : Peer {
  std::vector<std::string> got;
  std::string closedWith;
  bool full = false;
  bool Deliver(std::string frame) override {
    if (full) return false;
    got.push_back(std::move(frame));
    return true;
  }
  void CloseByServer(std::string frame) override { closedWith = std::move(frame); }
};

// What the hub asks of the other servers, and what they hold.
struct FakeRelay : Relay {
  std::vector<std::string> calls;
  std::string elsewhere;  // the one name another server holds
  void Claim(const std::string& name) override { calls.push_back("claim " + name); }
  void Release(const std::string& name) override { calls.push_back("release " + name); }
  bool Forward(std::string_view receiver, const std::string& frame) override {
    calls.push_back("forward " + std::string(receiver) + " " + frame);
    return receiver == elsewhere;
  }
};

TEST(PushHub, WithARelayNamesAreClaimedAndReleasedAndMessagesForOthersForwarded) {
  Hub hub(10);
  FakeRelay relay;
  relay.elsewhere = "carol";
  hub.SetRelay(&relay);
  auto bob = std::make_shared<FakePeer>(), bob2 = std::make_shared<FakePeer>();
  hub.Login("bob", bob);
  EXPECT_EQ(hub.Send("bob", "here"), SendOutcome::Ok);  // a name held here never leaves
  EXPECT_EQ(hub.Send("carol", "there"), SendOutcome::Ok);
  EXPECT_EQ(hub.Send("dave", "nowhere"), SendOutcome::NoName);
  bob->full = true;
  EXPECT_EQ(hub.Send("bob", "full"), SendOutcome::Fail);  // not forwarded either
  hub.Login("bob", bob2);
  hub.Logout("bob", bob.get());  // the earlier link leaving does not release the name
  EXPECT_EQ(hub.DeliverHere("bob", "from afar"), SendOutcome::Ok);
  EXPECT_EQ(bob2->got, std::vector<std::string>{"from afar"});
  hub.CloseHere("bob");  // now held by another server: closed here, not released
  EXPECT_EQ(bob2->closedWith, "Sys_Close_Connect");
  hub.Logout("bob", bob2.get());
  auto eve = std::make_shared<FakePeer>();
  hub.Login("eve", eve);
  hub.Logout("eve", eve.get());
  EXPECT_EQ(relay.calls, (std::vector<std::string>{"claim bob", "forward carol there",
                                                   "forward dave nowhere", "claim bob", "claim eve",
                                                   "release eve"}));
}

TEST(PushHub, RoutesByNameAndReportsMissingOrFullReceivers) {
  Hub hub(10);
  auto bob = std::make_shared<FakePeer>();
  ASSERT_EQ(hub.Login("bob", bob), LoginOutcome::Ok);
  EXPECT_EQ(hub.Send("bob", "x"), SendOutcome::Ok);
  EXPECT_EQ(bob->got, std::vector<std::string>{"x"});
  EXPECT_EQ(hub.Send("carol", "x"), SendOutcome::NoName);
  EXPECT_EQ(hub.Send("BOB", "x"), SendOutcome::NoName);  // names are exact
  bob->full = true;
  EXPECT_EQ(hub.Send("bob", "y"), SendOutcome::Fail);
}

TEST(PushHub, ANameHoldsOneLinkAndTheEarlierIsClosed) {
  Hub hub(10);
  auto first = std::make_shared<FakePeer>(), second = std::make_shared<FakePeer>();
  hub.Login("bob", first);
  hub.Login("bob", second);
  EXPECT_EQ(first->closedWith, "Sys_Close_Connect");
  EXPECT_EQ(second->closedWith, "");
  // The replaced link going away does not log out its successor.
  hub.Logout("bob", first.get());
  EXPECT_EQ(hub.Send("bob", "z"), SendOutcome::Ok);
  EXPECT_EQ(second->got, std::vector<std::string>{"z"});
  hub.Logout("bob", second.get());
  EXPECT_EQ(hub.Users(), 0u);
}

TEST(PushHub, LoginsBeyondTheCapAreRefusedAndGoneLinksFreeTheirNames) {
  Hub hub(1);
  auto a = std::make_shared<FakePeer>(), b = std::make_shared<FakePeer>();
  EXPECT_EQ(hub.Login("a", a), LoginOutcome::Ok);
  EXPECT_EQ(hub.Login("b", b), LoginOutcome::Full);
  EXPECT_EQ(hub.Login("a", a), LoginOutcome::Ok);  // the same name again is no new user
  a.reset();
  EXPECT_EQ(hub.Send("a", "x"), SendOutcome::NoName);
}

}  // namespace
}  // namespace torvan::push
