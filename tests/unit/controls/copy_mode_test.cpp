/*
 * Covers filling page controls from a memory table row, both while copies are being built and
 * afterwards into controls that already exist. The settings travel through the session's FrameList
 * and ShareValueData, which the build reads to name, place and fill each control. They must
 * therefore be set before build runs, and a test that needs other settings overwrites them first.
 */
#include "controls/create_info.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "controls/values.h"
#include "data/dataset.h"
#include "unit/controls/fixture.h"

namespace torvan::controls {
namespace {
namespace fs = std::filesystem;
using testing::PageFixture;
using testing::PageText;
using testing::Start;

class CopyMode : public ::testing::Test, public PageFixture {
 protected:
  // Sets up a copy of Card with Title and Other bound to fields F1 and F2 of the single row. The
  // host keeps a plain pointer to the table, so the table has to outlive the builds that read it.
  void SetUp() override {
    table.defineFields({{"F1"}, {"F2"}});
    table.appendRow({data::CellValue::text("one @Src"), data::CellValue::text("x")});
    host.memoryTables["Cards"] = &table;
    auto& frame = host.logic.state.FrameList;
    frame.setValue("VYXMCCN_use", "2");
    frame.setValue("VYXMCCN_name", "Card");
    frame.setValue("VYXMCCN_BaseXS", "20");
    frame.setValue("VYXMCCN_BaseYS", "40");
    frame.setValue("VYXMCCN_left", "120");
    frame.setValue("VYXMCCN_top", "0");
    frame.setValue("VYXMCCN_WS", "100");
    frame.setValue("VYXMCCN_HS", "80");
    frame.setValue("VYXMCCN_MTablename", "Cards");
    // Pairs are split by <p>, control name and field by <c>, so Title takes F1.
    frame.setValue("VYXMCCN_CFStyle", "Title<c>F1<p>Other<c>F2");
    host.logic.state.ShareValueData.setValue("VYXMCCN_number", "3");
  }
  data::Dataset table{"Cards"};
};

TEST_F(CopyMode, CopiesAreNamedPlacedAndFilled) {
  ASSERT_TRUE(build(PageText({
      {"Card", Start({{1, "1"}, {2, "2"}, {3, "19"}, {4, "5"}, {5, "6"}, {24, "10"}, {25, "1"}})},
      {"Title", Start({{1, "7"}, {2, "8"}, {3, "1"}})},
  })));
  auto* card = container->findComponent("Card_VYXRTC3_1");
  ASSERT_NE(card, nullptr);
  // The frame list wins over the start record: 20 + 120 = 140 across and 40 + 0 = 40 down,
  // although the record asks for left 1 and centring.
  EXPECT_EQ(card->left(), 140);
  EXPECT_EQ(card->top(), 40);
  EXPECT_EQ(card->width(), 100);
  EXPECT_EQ(card->height(), 80);
  auto* title = dynamic_cast<webui::TUniEdit*>(container->findComponent("Title_VYXRTC3_1"));
  ASSERT_NE(title, nullptr);
  // Title is not the repeated control itself, so it keeps the left of its own start record.
  EXPECT_EQ(title->left(), 7);
  // Values from the table are substituted for page -2: macros only, references stay.
  EXPECT_EQ(title->text(), "one @Src");
}

// Nope is not among the table's fields F1 and F2, so filling Title fails the build, with one
// message naming the control.
TEST_F(CopyMode, AMissingFieldStopsTheContainer) {
  host.logic.state.FrameList.setValue("VYXMCCN_CFStyle", "Title<c>Nope");
  EXPECT_FALSE(build(PageText({{"Title", Start({{3, "1"}})}})));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(host.messages[0].starts_with("控件 : Title ")) << host.messages[0];
}

TEST_F(CopyMode, WholeRecordIntoExistingControls) {
  // Copy mode is off during the build so that the controls come out plain and empty; it is
  // switched back on just for the direct call that fills them.
  host.logic.state.FrameList.setValue("VYXMCCN_use", "");
  ASSERT_TRUE(build(PageText({{"Title", Start({{3, "1"}})}, {"Other", Start({{3, "8"}})}})));
  host.logic.state.FrameList.setValue("VYXMCCN_use", "2");
  CreateAndWriteInfoToControl(host, nullptr, "", true, kPage);
  EXPECT_EQ(as<webui::TUniEdit>("Title").text(), "one @Src");
  EXPECT_EQ(as<webui::TUniLabel>("Other").caption(), "x");
}

// Speed buttons load their glyph from the picture folder, letter case ignored.
TEST(SpeedButton, GlyphAndCaption) {
  PageFixture f;
  const fs::path app = fs::temp_directory_path() / ("torvan_glyph_" + std::to_string(::getpid()));
  fs::create_directories(app / "UIPicture");
  { std::ofstream(app / "UIPicture" / "x.bmp") << "BM"; }
  f.host.logic.state.SystemPath = app.string();
  ASSERT_TRUE(f.build(PageText({{"S", Start({{3, "9"}}), {"ButtonStyle=1", "ButtonPicture=x.bmp",
                                                          "IconAlign=iaTop"}}})));
  auto& s = f.as<webui::TUniSpeedButton>("S");
  EXPECT_EQ(s.icon(), "http://h/app/UIPicture/x.bmp");
  SetMyCreateControlValue(f.host, "ok", s);
  EXPECT_EQ(s.caption(), "OK");
  SetMyCreateControlValue(f.host, "none.bmp", s);
  EXPECT_EQ(s.icon(), "");
  SetMyCreateControlValue(f.host, "\\x.bmp", s);
  EXPECT_EQ(s.icon(), "http://h/app/UIPicture/x.bmp");
  EXPECT_EQ(s.caption(), "OK");
  fs::remove_all(app);
}

}  // namespace
}  // namespace torvan::controls
