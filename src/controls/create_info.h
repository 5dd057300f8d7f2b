#pragma once
// The steps every control factory shares: naming and placing a new control from the Start record
// (copy mode included), writing a memory-table value into it while repeated controls are made,
// the client code of the "<JSFuntion>" block, the CSS line, the three screen masks and the test
// whether a control has logic.

#include <string>
#include <string_view>

#include "logic/continuation.h"
#include "pages/page_definition.h"
#include "pages/walker.h"
#include "util/text_list.h"

namespace torvan::data {
class Dataset;
}  // namespace torvan::data

namespace torvan::webui {
class Control;
}  // namespace torvan::webui

namespace torvan::controls {

// Keys of the copy-mode values (FrameList, and "VYXMCCN_number" in the share list).
inline constexpr std::string_view kCopyUse = "VYXMCCN_use";
inline constexpr std::string_view kCopyName = "VYXMCCN_name";
inline constexpr std::string_view kCopyNumber = logic::kCopyNumberEntry;
inline constexpr std::string_view kCopyBaseX = "VYXMCCN_BaseXS";
inline constexpr std::string_view kCopyBaseY = "VYXMCCN_BaseYS";
inline constexpr std::string_view kCopyLeft = "VYXMCCN_left";
inline constexpr std::string_view kCopyTop = "VYXMCCN_top";
inline constexpr std::string_view kCopyWidth = "VYXMCCN_WS";
inline constexpr std::string_view kCopyHeight = "VYXMCCN_HS";
inline constexpr std::string_view kCopyTable = "VYXMCCN_MTablename";
inline constexpr std::string_view kCopyFieldMap = "VYXMCCN_CFStyle";

inline constexpr int kFontCharset = 134;  // GB2312
inline constexpr int kDefaultFontSize = 11;

// Where SetCreateControlInfo puts a control; computed apart from the control so the placement
// rules can be checked on their own.
struct Placement {
  std::string name;
  bool setLeft = true, setTop = true;
  int left = 0, top = 0;
  bool setWidth = false, setHeight = false;
  int width = 0, height = 0;
  // The repeated control itself in copy mode: its place comes from the copy layout alone, so its
  // own centring and margins do not apply.
  bool copyPlaced = false;
};

// Name and designed geometry (step 1): copy-mode names and places, or the Start record. Raises
// std::runtime_error for a width, height or page number that is not an integer.
Placement DesignedPlacement(const pages::StartRecord& start, std::string_view designName,
                            std::string_view pageCount, const util::TextList& frameList,
                            const util::TextList& shareData);

// SetCreateControlInfo: name, position, size, visibility, enabled state, Tag, font by kind,
// parent, centring, relative placement and the right and bottom margins with their anchors.
void SetCreateControlInfo(pages::FactoryArgs& a, webui::Control& TC);

// Whether repeated controls are being made ("VYXMCCN_use" non-empty).
bool InCopyMode(pages::PagesHost& host);

// CreateAndWriteInfoToControl: in copy mode writes the mapped field of the memory table's current
// record into TC (WriteCopyControl false, CCname = its design name), or every mapped field into
// the controls of page PageCount (WriteCopyControl true). The table comes from the host
// (PagesHost::MemoryTableDataSet). Raises for a field the table lacks or a table it lacks.
void CreateAndWriteInfoToControl(pages::PagesHost& host, webui::Control* TC,
                                 std::string_view CCname, bool WriteCopyControl, int PageCount);

// SetJSCode: the client event lines of the "<JSFuntion>" block, for push buttons, speed buttons,
// panels and edits.
void SetJSCode(pages::Lines APageFile, webui::Control& TC);
// The lines SetJSCode adds (name=code per block line), apart from any control.
util::TextList JSCodeLines(pages::Lines properties);

// The "CSS" property as one client event line (nothing for an empty value).
void AddCssLine(pages::Lines properties, webui::Control& TC);

// Screen masks (a) edits, (b) list boxes, (c) buttons (radio buttons: waitData instead of
// showMessage).
void ApplyEditMask(pages::Lines properties, webui::Control& TC);
void ApplyListMask(pages::Lines properties, webui::Control& TC);
void ApplyWaitMask(const pages::StartRecord& start, webui::Control& TC, bool waitData = false);

// A control has logic when the first line of its script is non-empty.
bool HasLogic(pages::Lines properties);

// Property of the control's block (empty when absent).
inline std::string Prop(pages::Lines properties, std::string_view key) {
  return pages::PropertyValue(properties, key);
}

// Integer conversion that raises "'x' is not a valid integer value".
int StrictInt(std::string_view text);

}  // namespace torvan::controls
