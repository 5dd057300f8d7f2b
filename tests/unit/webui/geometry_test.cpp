/*
 * Checks how controls are placed when their parent changes size, through anchors, docking and
 * drawers, and which visibility changes the browser may make. No explicit layout call appears:
 * setting a size, alignment or visibility is enough, and the resulting boxes are read right away.
 * A box is left, top, width and height, relative to the parent.
 */
#include "webui/geometry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

struct Box {
  int l, t, w, h;
  bool operator==(const Box&) const = default;
};
Box BoxOf(const Control& c) { return {c.left(), c.top(), c.width(), c.height()}; }

struct AnchorCase {
  // A bit mask of the kAnchor flags; 0 means that no edge is held.
  std::uint8_t anchors;
  Box after;  // a 100 × 50 control at (10, 20) once its 300 × 200 parent grew by 100 × 60
};

class AnchorCases : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorCases, FollowTheParentsNewSize) {
  TestEnv env;
  auto& panel = env.mainWindow().create<TUniPanel>();
  panel.setBounds(0, 0, 300, 200);
  auto& c = panel.create<TUniButton>();
  c.setParent(&panel);
  // The bounds are set while the parent is 300 × 200, which makes that size the reference for the
  // later growth.
  c.setBounds(10, 20, 100, 50);
  c.setAnchors(GetParam().anchors);
  panel.setBounds(0, 0, 400, 260);
  EXPECT_EQ(BoxOf(c), GetParam().after);
}

// A held right or bottom edge keeps its distance to the parent's edge. With left and right held
// the width grows, 100 + 100 = 200; with right and bottom alone the control moves, to 10 + 100 =
// 110 and 20 + 60 = 80. With no anchors it moves by half the growth, to 10 + 50 = 60 and 20 + 30 =
// 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorCases,
    ::testing::Values(AnchorCase{kAnchorLeft | kAnchorTop, {10, 20, 100, 50}},
                      AnchorCase{kAnchorLeft | kAnchorTop | kAnchorRight, {10, 20, 200, 50}},
                      AnchorCase{kAnchorRight | kAnchorBottom, {110, 80, 100, 50}},
                      AnchorCase{kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
                                 {10, 20, 200, 110}},
                      AnchorCase{0, {60, 50, 100, 50}}));

TEST(Geometry, DockedChildrenFillTheEdgesInOrder) {
  TestEnv env;
  Window& w = env.mainWindow();
  w.setWidth(400);
  w.setHeight(300);
  auto& top = w.create<TUniPanel>();
  top.setHeight(40);
  top.setAlign(Align::Top);
  auto& bottom = w.create<TUniPanel>();
  bottom.setHeight(30);
  bottom.setAlign(Align::Bottom);
  auto& client = w.create<TUniScrollBox>();
  client.setAlign(Align::Client);
  EXPECT_EQ(BoxOf(top), (Box{0, 0, 400, 40}));
  EXPECT_EQ(BoxOf(bottom), (Box{0, 270, 400, 30}));
  // The client control gets what the docked ones leave: 300 - 40 - 30 = 230 high, starting at 40.
  EXPECT_EQ(BoxOf(client), (Box{0, 40, 400, 230}));

  // The browser reports a phone screen: everything follows.
  w.setWidth(390);
  w.setHeight(844);
  EXPECT_EQ(BoxOf(bottom), (Box{0, 814, 390, 30}));
  EXPECT_EQ(BoxOf(client), (Box{0, 40, 390, 774}));

  // Hidden docked controls take no room.
  top.setVisible(false);
  EXPECT_EQ(BoxOf(client), (Box{0, 0, 390, 814}));
}

TEST(Geometry, ADrawerLiesOverThePageAndOnlyTheBrowserMayCloseIt) {
  for (const bool drawer : {true, false}) {
    TestEnv env;
    Window& w = env.mainWindow();
    w.setWidth(390);
    w.setHeight(800);
    auto& menu = w.create<TUniScrollBox>();
    menu.setWidth(150);
    menu.setAlign(Align::Left);
    menu.setDrawer(drawer);
    auto& page = w.create<TUniScrollBox>();
    page.setAlign(Align::Client);
    EXPECT_EQ(BoxOf(menu), (Box{0, 0, 150, 800})) << drawer;
    // A drawer takes no room from the page, which keeps the full 390; an ordinary docked menu
    // leaves 390 - 150 = 240.
    EXPECT_EQ(BoxOf(page), drawer ? (Box{0, 0, 390, 800}) : (Box{150, 0, 240, 800})) << drawer;

    // The browser reports a closed drawer; opening it is the scripts' business.
    EXPECT_EQ(menu.applyClientValue("visible", true), drawer);
    EXPECT_TRUE(menu.visible());
    // The result tells whether the value was accepted. An ordinary control refuses it and stays
    // visible, so a browser message cannot hide it.
    EXPECT_EQ(menu.applyClientValue("visible", false), drawer);
    EXPECT_EQ(menu.visible(), !drawer);
    EXPECT_FALSE(page.applyClientValue("visible", false));
    EXPECT_TRUE(page.visible());
  }
}

TEST(Geometry, AFirstSizeIsNoReferenceForAnchors) {
  TestEnv env;
  auto& panel = env.mainWindow().create<TUniPanel>();
  panel.setBounds(0, 0, 0, 0);
  auto& c = panel.create<TUniButton>();
  c.setParent(&panel);
  c.setBounds(10, 20, 100, 50);
  c.setAnchors(kAnchorRight | kAnchorBottom);
  // Counting this as growth would move the button to 310, 220, outside the panel.
  panel.setBounds(0, 0, 300, 200);  // from 0 × 0: nothing moves
  EXPECT_EQ(BoxOf(c), (Box{10, 20, 100, 50}));
}

}  // namespace
}  // namespace torvan::webui
