/*
 * Checks the text protocol of the push link in both directions. Raw client texts run through
 * ParseClientFrame and are compared with a table of expected fields, the limits on names are
 * probed on IsValidName, and the two texts a receiver gets are compared as whole strings. Nothing
 * here opens a socket or keeps state between the tests.
 */
#include "push/frames.h"

#include <gtest/gtest.h>

namespace torvan::push {
namespace {

// One row is one client text with its expected parse. `other` is shared by three fields, since
// each kind of frame fills a different one.
struct Case {
  const char* text;
  FrameKind kind;
  const char* name;
  const char* other;  // mode, send type or tag
  const char* body;
};

// The table covers the parser's leniency as well as its refusals: an empty login name still parses
// as Login, while a Message with an empty receiver is Invalid.
TEST(PushFrames, ParsesEveryClientFrame) {
  const Case cases[] = {
      {"Heart_Message", FrameKind::Heartbeat, "", "", ""},
      {"MyWebSocket_Login<p>alice<p>Single", FrameKind::Login, "alice", "Single", ""},
      {"MyWebSocket_Login<p>张三<p>Single", FrameKind::Login, "张三", "Single", ""},
      {"Single<p>bob<p>Chat<c>hello", FrameKind::Message, "bob", "Single", "Chat<c>hello"},
      // A message may hold the separators itself: everything after the receiver travels.
      {"Single<p>bob<p>Chat<c>a<p>b<c>c", FrameKind::Message, "bob", "Single", "Chat<c>a<p>b<c>c"},
      {"MyWebSocket_SimpleSend<p>bob<p>noneopen<c>hi", FrameKind::SimpleSend, "bob", "none", "hi"},
      {"MyWebSocket_SimpleSend<p>bob<p>nonesend<c>", FrameKind::SimpleSend, "bob", "none", ""},
      {"MyWebSocket_SimpleSend<p>bob<p>send<c>x<c>y", FrameKind::SimpleSend, "bob", "", "x<c>y"},
      // Malformed frames.
      {"", FrameKind::Invalid, "", "", ""},
      {"Heart_Message ", FrameKind::Invalid, "", "", ""},
      {"hello", FrameKind::Invalid, "", "", ""},
      {"Single<p>bob", FrameKind::Invalid, "", "", ""},
      {"<p>bob<p>x", FrameKind::Invalid, "", "", ""},
      {"Single<p><p>x", FrameKind::Invalid, "", "", ""},
      // Login names are checked by the server (a bad one fails the login).
      {"MyWebSocket_Login<p><p>Single", FrameKind::Login, "", "Single", ""},
      {"MyWebSocket_Login<p>a\nb<p>", FrameKind::Login, "a\nb", "", ""},
      {"MyWebSocket_SimpleSend<p>bob<p>noneshut<c>hi", FrameKind::Invalid, "", "", ""},
      {"MyWebSocket_SimpleSend<p>bob<p>open", FrameKind::Invalid, "", "", ""},
      {"MyWebSocket_SimpleSend<p>bob<p>pen<c>x", FrameKind::Invalid, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClientFrame f = ParseClientFrame(c.text);
    EXPECT_EQ(f.kind, c.kind);
    // For these two kinds only `kind` is compared; the empty strings in their rows say nothing
    // about the other fields.
    if (c.kind == FrameKind::Invalid || c.kind == FrameKind::Heartbeat) continue;
    EXPECT_EQ(f.name, c.name);
    // For a simple send the tag is what precedes the word open or send: "noneopen" gives "none",
    // and a bare "send" gives an empty tag.
    EXPECT_EQ(c.kind == FrameKind::Login ? f.mode : c.kind == FrameKind::Message ? f.sendType : f.tag, c.other);
    if (c.kind != FrameKind::Login) {
      EXPECT_EQ(f.body, c.body);
    }
  }
  // The table has no column for `opening`, so both endings are checked here.
  EXPECT_TRUE(ParseClientFrame("MyWebSocket_SimpleSend<p>b<p>noneopen<c>x").opening);
  EXPECT_FALSE(ParseClientFrame("MyWebSocket_SimpleSend<p>b<p>nonesend<c>x").opening);
}

TEST(PushFrames, NamesAreBounded) {
  // The limit itself is still accepted and one byte more is not. Length is counted in bytes, so a
  // name in Chinese reaches it with fewer characters.
  EXPECT_TRUE(IsValidName(std::string(kMaxNameBytes, 'a')));
  EXPECT_FALSE(IsValidName(std::string(kMaxNameBytes + 1, 'a')));
  for (const char* bad : {"", "a<p>b", "a<c>b", "a\tb", "a\x7f"}) EXPECT_FALSE(IsValidName(bad)) << bad;
}

TEST(PushFrames, DeliveredTextsGiveSenderAndInformation) {
  EXPECT_EQ(DeliveredMessage("alice", "Chat<c>hello"), "alice<p>Chat<c>hello");
  EXPECT_EQ(DeliveredSimpleSend("none", "hi"), "none<p>SimpleSend<c>hi");
}

}  // namespace
}  // namespace torvan::push
