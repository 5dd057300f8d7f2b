#include "controls/kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/controls/fixture.h"

namespace torvan::controls {
namespace {
using testing::ControlEntry;
using testing::PageFixture;
using testing::PageText;
using testing::Start;

class KindTable : public ::testing::Test, public PageFixture {};

std::string NameOf(const KindRow& row) { return "K" + std::to_string(pages::Code(row.kind)); }

// One control of every kind on one page; the properties pick a class where a kind creates nothing
// without one.
std::string EveryKindPage() {
  std::vector<ControlEntry> controls;
  for (const KindRow& row : controls::KindTable()) {
    controls.push_back({NameOf(row),
                        Start({{3, std::to_string(pages::Code(row.kind))}, {15, "0"}, {16, "9"}}),
                        {"Max=10", "Min=0", "Position=0", "FrameStyle=1", "ButtonType=1"}});
  }
  return PageText(controls);
}

TEST_F(KindTable, EveryFactoryBuildsAClassOfItsRowAndKeepsTheCode) {
  ASSERT_TRUE(build(EveryKindPage())) << (host.messages.empty() ? "" : host.messages[0]);
  for (const KindRow& row : controls::KindTable()) {
    SCOPED_TRACE(NameOf(row));
    webui::Control* c = find(NameOf(row));
    if (row.factory == nullptr) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(row.fits(*c)) << c->className();
    EXPECT_EQ(c->tag(), pages::Code(row.kind));
    EXPECT_EQ(KindRowOf(*c), &row);
  }
}

TEST_F(KindTable, EveryCodeFindsItsOwnRowAndOtherCodesNone) {
  for (const KindRow& row : controls::KindTable()) {
    EXPECT_EQ(FindKind(row.kind), &row) << pages::Code(row.kind);
  }
  for (std::int64_t code : {-1, 0, 16, 99, 299, 301, 1 << 20}) {
    EXPECT_EQ(FindKind(code), nullptr) << code;
  }
}

// The kinds that later work builds have their rows already, so each is one row to fill.
TEST_F(KindTable, PendingKindsHaveRowsWithoutFactories) {
  for (Kind kind : {Kind::PushChannel, Kind::Timer}) {
    const KindRow* row = FindKind(kind);
    ASSERT_NE(row, nullptr) << pages::Code(kind);
    EXPECT_EQ(row->factory, nullptr);
    EXPECT_EQ(registry.find(pages::Code(kind)), nullptr);
  }
}

}  // namespace
}  // namespace torvan::controls
