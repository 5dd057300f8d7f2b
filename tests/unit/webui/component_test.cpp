/*
 * Checks how components are listed, found by name, destroyed and identified by class. Each case
 * gets its own TestEnv with a main window that owns the created controls. Lookup has to agree with
 * creation order and current names after every rename and removal, whether or not the name index
 * is in use.
 */
#include "webui/component.h"

#include <gtest/gtest.h>

#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

TEST(Component, EnumeratesInCreationOrderAndFindsByNameIgnoringCase) {
  for (int count : {3, 50}) {  // below and above the size where the name index is used
    TestEnv env;
    Window& w = env.mainWindow();
    for (int i = 0; i < count; ++i) w.create<TUniLabel>().setName("Label" + std::to_string(i));
    ASSERT_EQ(w.componentCount(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(w.component(i).name(), "Label" + std::to_string(i));
    EXPECT_EQ(w.findComponent("label2"), &w.component(2));
    EXPECT_EQ(w.findComponent("nothing"), nullptr);
    // Renaming and destroying keep the lookup right.
    w.component(1).setName("Renamed");
    EXPECT_EQ(w.findComponent("RENAMED"), &w.component(1));
    EXPECT_EQ(w.findComponent("Label1"), nullptr);
    // With 3 components this renames Label2, so the loop below has nothing to check; with 50 it
    // renames Label49 and the loop covers Label2 to Label48.
    w.component(count - 1).setName("a0");  // from the end of the name order to its start
    EXPECT_EQ(w.findComponent("A0"), &w.component(count - 1));
    for (int i = 2; i < count - 1; ++i)
      EXPECT_EQ(w.findComponent("label" + std::to_string(i)), &w.component(i)) << i;
    w.component(2).destroy();
    EXPECT_EQ(w.findComponent("Label2"), nullptr);
    // Later components move up by one after a removal, so index 2 now holds Label3. With 3
    // components nothing is left at that index.
    if (count > 3) {
      EXPECT_EQ(w.component(2).name(), "Label3");
    }
    EXPECT_EQ(w.componentCount(), static_cast<std::size_t>(count - 1));
  }
}

TEST(Component, DuplicateNamesFindTheFirst) {
  // The name index built before the duplicates come, and after.
  for (bool indexFirst : {true, false}) {
    TestEnv env;
    Window& w = env.mainWindow();
    for (int i = 0; i < 20; ++i) w.create<TUniEdit>().setName("E" + std::to_string(i));
    // The lookup is made for its effect: it has the index built while Dup does not exist yet, so
    // the index must then take in both duplicates.
    if (indexFirst) {
      EXPECT_NE(w.findComponent("E3"), nullptr);
    }
    auto& a = w.create<TUniEdit>();
    a.setName("Dup");
    auto& b = w.create<TUniEdit>();
    b.setName("Dup");
    EXPECT_EQ(w.findComponent("dup"), &a);
    // Once the first holder is gone the second must be found, so a lookup may not forget later
    // duplicates.
    a.destroy();
    EXPECT_EQ(w.findComponent("dup"), &b) << indexFirst;
    b.setName("Other");
    EXPECT_EQ(w.findComponent("dup"), nullptr);
  }
}

// Ownership and placement are separate relations: the image is owned by the box, while the label
// is owned by the window and just placed in the box. Destroying the box has to free both.
TEST(Component, DestroyingAControlFreesWhatItOwnsAndItsChildren) {
  TestEnv env;
  Window& w = env.mainWindow();
  auto& box = w.create<TUniScrollBox>();
  auto& owned = box.create<TUniImage>();
  owned.setParent(&box);
  auto& child = w.create<TUniLabel>();  // owned by the window, placed in the box
  child.setParent(&box);
  child.setName("child");
  // The numbers are taken first because the references are no longer valid after destroy().
  const auto ownedId = owned.number(), childId = child.number();
  box.destroy();
  EXPECT_EQ(env.session().findControl(ownedId), nullptr);
  EXPECT_EQ(env.session().findControl(childId), nullptr);
  EXPECT_EQ(w.findComponent("child"), nullptr);
  EXPECT_EQ(w.componentCount(), 0u);
  EXPECT_TRUE(w.children().empty());
}

TEST(Component, ReportsItsClass) {
  TestEnv env;
  auto& g = env.mainWindow().create<TUniStringGrid>();
  EXPECT_TRUE(g.isClass("TUniStringGrid"));
  // A string grid also answers to TUniDBGrid, so isClass can match more than one name.
  EXPECT_TRUE(g.isClass("TUniDBGrid"));
  EXPECT_FALSE(g.isClass("TUniEdit"));
  EXPECT_EQ(g.cls(), "grid");
}

}  // namespace
}  // namespace torvan::webui
