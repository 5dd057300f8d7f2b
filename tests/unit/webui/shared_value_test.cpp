/*
 * Values that compare equal are expected to resolve to one stored block, and these tests check
 * that by comparing addresses and by counting blocks. Each test takes the block count first and
 * compares with it later, because the count belongs to the type and not to the test. The direct
 * tests make, copy, move and drop holders; the page tests build one page in two sessions and
 * follow its values through rendering, a change and the end of a session. Threads are joined and
 * sessions destroyed before the closing count, since a live holder would keep its block.
 */
#include "webui/shared_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

using nlohmann::json;

TEST(Shared, EqualValuesShareOneBlockFreedWithTheLastHolder) {
  const std::size_t before = SharedText::blockCount();
  {
    SharedText a(std::string("shared-value-test one"));
    SharedText b(std::string("shared-value-test one"));
    SharedText c(std::string("shared-value-test two"));
    EXPECT_TRUE(a.sameBlock(b));
    EXPECT_FALSE(a.sameBlock(c));
    EXPECT_EQ(&a.get(), &b.get());
    // The two equal texts take one block and the third text another, so three holders add two.
    EXPECT_EQ(SharedText::blockCount(), before + 2);
    // Assigning replaces the holder's block; the other holder keeps the old value.
    b = std::string("shared-value-test two");
    EXPECT_EQ(a.get(), "shared-value-test one");
    EXPECT_TRUE(b.sameBlock(c));
    // The move hands over the block without making one: "one" now belongs to moved, while b and c
    // share "two", so the count stays at before + 2.
    SharedText moved = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(moved.get(), "shared-value-test one");
    EXPECT_EQ(SharedText::blockCount(), before + 2);
  }
  EXPECT_EQ(SharedText::blockCount(), before);
}

TEST(Shared, TheDefaultValueHasNoBlock) {
  const std::size_t before = SharedText::blockCount();
  // The braces matter: with std::string() this line would declare a function instead of a holder.
  SharedText empty(std::string{});
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.get(), "");
  const Shared<Font, FontHash> font{Font{}};
  EXPECT_TRUE(font.empty());
  // A holder without a block still returns a usable default value, here a Font whose charset is 1.
  EXPECT_EQ(font.get().charset, 1);
  EXPECT_EQ(SharedText::blockCount(), before);
}

TEST(Shared, HoldersOnManyThreadsLeaveNoBlockBehind) {
  const std::size_t before = SharedText::blockCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      // The index modulo 3 makes the six threads create and drop the same three texts over and
      // over, so a block's last release on one thread can meet a new request for it on another.
      for (int i = 0; i < 4000; ++i) {
        // A few values every thread takes and drops at once, and one of the thread's own.
        SharedText common(std::string("shared-value-test common ") + std::to_string(i % 3));
        SharedText copy = common;
        SharedText own(std::string("shared-value-test own ") + std::to_string(t));
        copy = own;
      }
    });
  // The holders die inside the threads, so the count means something only after the join.
  for (auto& th : threads) th.join();
  EXPECT_EQ(SharedText::blockCount(), before);
}

// Fonts are counted apart from texts, as each instantiation of Shared has its own count.
std::size_t FontBlocks() { return Shared<Font, FontHash>::blockCount(); }

// The part of a start page every session builds alike.
struct Page {
  TUniPanel* panel;
  TUniButton* button;
  TUniLabel* label;
};
// Both sessions must go through the same calls in the same order, or their boot operations would
// differ. The pointers do not own the controls and are used only while the environment that built
// them lives.
Page BuildPage(Window& w) {
  Page p{};
  p.panel = &w.create<TUniPanel>();
  p.panel->setName("Home_Header");
  p.panel->setCaption("欢迎使用移动业务系统");
  p.button = &w.create<TUniButton>();
  p.button->setParent(p.panel);
  p.button->setName("Home_LoginButton");
  p.button->setCaption("登录到移动业务系统");
  p.button->setCursor("pointer");
  p.button->setFont(Font{"微软雅黑", 12, 0x00ff00, 1, kFontBold});
  p.button->addClientEvent("click=function(sender){ Torvan.busy(true); }");
  p.label = &w.create<TUniLabel>();
  p.label->setName("Home_Footer");
  p.label->setCaption("版权所有 shared-value-test");
  return p;
}

TEST(Shared, SessionsBuiltFromOnePageShareTheirTextsFontAndClientEvents) {
  const std::size_t texts = SharedText::blockCount();
  const std::size_t fonts = FontBlocks();
  {
    // Held by pointer so that the first session can end while the second goes on.
    auto one = std::make_unique<TestEnv>();
    auto two = std::make_unique<TestEnv>();
    Page a = BuildPage(one->mainWindow());
    Page b = BuildPage(two->mainWindow());
    // Until they are rendered the controls build their blocks of their own …
    EXPECT_NE(&a.button->mask(), &b.button->mask());
    // Taking the boot operations renders the controls, so it has to come before the checks for
    // shared masks.
    const json opsA = one->bootOps(), opsB = two->bootOps();
    // … then share one block of all their common properties.
    EXPECT_EQ(&a.button->mask(), &b.button->mask());
    EXPECT_NE(&a.button->mask(), &a.label->mask());
    EXPECT_EQ(opsA, opsB);
    EXPECT_EQ(opsA[2]["p"]["caption"], "登录到移动业务系统");
    EXPECT_EQ(&a.panel->caption(), &b.panel->caption());
    EXPECT_EQ(&a.button->name(), &b.button->name());
    EXPECT_EQ(&a.button->cursor(), &b.button->cursor());
    EXPECT_EQ(&a.button->font(), &b.button->font());
    EXPECT_EQ(&a.button->clientEvents(), &b.button->clientEvents());
    EXPECT_EQ(&a.label->caption(), &b.label->caption());
    EXPECT_GT(SharedText::blockCount(), texts);
    // Both buttons ask for the same font, so two sessions add one block.
    EXPECT_EQ(FontBlocks(), fonts + 1);

    // A change in one session is not seen in the other, and is sent as before.
    a.button->setCaption("退出");
    a.button->setFontSize(14);
    const json set = one->takeOps();
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]["op"], "set");
    EXPECT_EQ(set[0]["p"]["caption"], "退出");
    EXPECT_EQ(set[0]["p"]["font"]["size"], 14);
    EXPECT_EQ(set[0]["p"].size(), 2u);
    EXPECT_EQ(b.button->caption(), "登录到移动业务系统");
    EXPECT_EQ(b.button->font().size, 12);
    EXPECT_NE(&a.button->mask(), &b.button->mask());
    EXPECT_EQ(&a.button->clientEvents(), &b.button->clientEvents());
    EXPECT_EQ(two->takeOps(), json::array());
    // The first button now has a font of size 14 while the second keeps size 12: two values, two
    // blocks.
    EXPECT_EQ(FontBlocks(), fonts + 2);
    // Ending the first session drops the size 14 block and leaves the texts the second one still
    // holds.
    one.reset();
    EXPECT_EQ(b.label->caption(), "版权所有 shared-value-test");
    EXPECT_EQ(FontBlocks(), fonts + 1);
  }
  EXPECT_EQ(SharedText::blockCount(), texts);
  EXPECT_EQ(FontBlocks(), fonts);
}

TEST(Shared, SessionsBuiltAndEndedOnSeveralThreadsLeaveNoBlockBehind) {
  const std::size_t texts = SharedText::blockCount();
  const std::size_t fonts = FontBlocks();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Each round ends its own session, so 100 sessions come and go while the threads share the
      // page's values.
      for (int i = 0; i < 25; ++i) {
        TestEnv env;
        Page p = BuildPage(env.mainWindow());
        env.bootOps();
        // The change takes this button away from values that other threads may be using at that
        // moment.
        p.button->setCaption("退出");
        env.takeOps();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(SharedText::blockCount(), texts);
  EXPECT_EQ(FontBlocks(), fonts);
}

}  // namespace
}  // namespace torvan::webui
