/*
 * Compares the property tables in the code with the protocol document, so that a property added
 * without a description fails here. The document is read once, cut by its literal headings and row
 * markers, and searched for each name in backquotes. Common properties are looked up in one
 * section, own properties in the single table row of their class, and the typed suite repeats that
 * for each listed control type.
 */
#include "webui/controls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

// The browser client is written against the protocol document, so every property a property
// table writes must be described there.
const std::string& ProtocolDoc() {
  // An unreadable file gives an empty text, which the emptiness checks in the tests then report.
  static const std::string doc = [] {
    std::ifstream in(TORVAN_SOURCE_DIR "/docs/webui-protocol.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  return doc;
}

// The result starts with the opening marker itself and stops before the closing one; without a
// closing marker it runs to the end of the text, and without an opening one it is empty.
std::string Between(const std::string& text, std::string_view from, std::string_view to) {
  const auto start = text.find(from);
  if (start == std::string::npos) return {};
  const auto end = text.find(to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The line of the per-class table: "| `edit` (TUniEdit) | …".
std::string ClassRow(std::string_view cls) {
  const std::string table = Between(ProtocolDoc(), "Own properties per class", "\n\n## ");
  return Between(table, "\n| `" + std::string(cls) + "` (", "\n");
}

bool Names(const std::string& text, std::string_view prop) {
  // Both backquotes belong to the search, so a name is not found inside a longer one.
  return text.find("`" + std::string(prop) + "`") != std::string::npos;
}

TEST(PropTable, TheDocumentNamesEveryCommonProperty) {
  const std::string common =
      Between(ProtocolDoc(), "Common to every `cls`", "Own properties per class");
  ASSERT_FALSE(common.empty());
  for (const auto& row : Control::commonProps())
    EXPECT_TRUE(Names(common, row.name)) << "common property " << row.name;
}

template <class T>
class OwnPropTable : public ::testing::Test {};
using ControlClasses =
    ::testing::Types<TUniEdit, TUniNumberEdit, TUniMemo, TUniLabel, TUniButton, TUniSpeedButton,
                     TUniPanel, TUniSimplePanel, TUniGroupBox, TUniScrollBox, TUniImage,
                     TUniComboBox, TUniDateTimePicker, TUniCheckBox, TUniRadioButton,
                     TUniProgressBar, TUniListBox, TUniDBGrid, TUniStringGrid, TUniURLFrame,
                     TUniHTMLFrame, TUniPDFFrame, TUniPageControl, TUniTabSheet, TUniTimer,
                     TUniFileUpload>;
TYPED_TEST_SUITE(OwnPropTable, ControlClasses);

TYPED_TEST(OwnPropTable, TheDocumentNamesEveryPropertyInTheClassRow) {
  TestEnv env;
  const Control& c = env.mainWindow().create<TypeParam>();
  const std::string row = ClassRow(c.cls());
  ASSERT_FALSE(row.empty()) << "no row for cls " << c.cls();
  EXPECT_NE(row.find(std::string(c.className())), std::string::npos) << row;
  for (const auto& prop : TypeParam::ownProps())
    EXPECT_TRUE(Names(row, prop.name)) << c.className() << " property " << prop.name;
}

}  // namespace
}  // namespace torvan::webui
