/*
 * Names, places and styles a new control from its Start record, fills repeated controls from a
 * memory table, and turns property lines into client events and screen masks. SetCreateControlInfo
 * takes the name and geometry from DesignedPlacement, then layers font, parent, centring, margins
 * and anchors on top, in that order. A non-empty kCopyUse entry in the session's FrameList is the
 * shared switch: it changes both naming and placement and lets CreateAndWriteInfoToControl do its
 * work. The mask functions start from the control's current mask and change only the fields they
 * own.
 */
#include "controls/create_info.h"

#include <stdexcept>

#include "controls/layout.h"
#include "data/dataset.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "controls/values.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/control.h"

namespace torvan::controls {
namespace {

// The lenient conversion is for positions, where unreadable text becomes 0; page numbers, sizes
// and tags go through StrictInt and raise instead.
int IntOr0(std::string_view text) { return util::StrToIntDef(text, 0); }

logic::SessionState& SessionOf(pages::PagesHost& host) { return host.Logic().Session(); }

}  // namespace

int StrictInt(std::string_view text) {
  const auto v = util::TryStrToInt(text);
  // The range test comes before the cast, so 2147483648 raises an error instead of turning into a
  // different int.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) {
    throw std::runtime_error("'" + std::string(text) + "' is not a valid integer value");
  }
  return static_cast<int>(*v);
}

Placement DesignedPlacement(const pages::StartRecord& start, std::string_view designName,
                            std::string_view pageCount, const util::TextList& frameList,
                            const util::TextList& shareData) {
  Placement p;
  const int page = StrictInt(pageCount);
  const bool copyMode = !frameList.value(kCopyUse).empty();
  if (copyMode) {
    // The copy number keeps repeated controls apart on one page: design name "Edit1", copy number
    // 3 and page 2 give "Edit1_VYXRTC3_2".
    p.name = std::string(designName) + "_VYXRTC" + shareData.value(kCopyNumber) + "_" +
             util::IntToStr(page);
    // Only the control named by kCopyName is placed by the copy layout. Others made in copy mode
    // get a copy name but keep their designed position and go on to the size rules below.
    if (frameList.value(kCopyName) != designName) {
      p.left = IntOr0(start.ZUVLeft);
      p.top = IntOr0(start.ZUVTop);
    } else {
      // The position is base plus offset: a base of 10 and a left of 120 give 130.
      p.left = IntOr0(frameList.value(kCopyBaseX)) + IntOr0(frameList.value(kCopyLeft));
      p.top = IntOr0(frameList.value(kCopyBaseY)) + IntOr0(frameList.value(kCopyTop));
      p.setWidth = p.setHeight = true;
      p.copyPlaced = true;
      p.width = StrictInt(frameList.value(kCopyWidth));
      p.height = StrictInt(frameList.value(kCopyHeight));
      // Returning here keeps the copy layout's size from being overwritten by the width and height
      // of the Start record.
      return p;
    }
  } else {
    p.name = pages::GetRealControlName(designName, page);
    p.left = IntOr0(start.ZUVLeft);
    p.top = IntOr0(start.ZUVTop);
  }
  // An empty size leaves its flag false, which tells SetCreateControlInfo to keep the width or
  // height the control already has.
  if (!start.ZUVWidth.empty()) {
    p.setWidth = true;
    p.width = StrictInt(start.ZUVWidth);
  }
  if (!start.ZUVHeight.empty()) {
    p.setHeight = true;
    p.height = StrictInt(start.ZUVHeight);
  }
  return p;
}

bool InCopyMode(pages::PagesHost& host) {
  return !SessionOf(host).FrameList.value(kCopyUse).empty();
}

void SetCreateControlInfo(pages::FactoryArgs& a, webui::Control& TC) {
  const pages::StartRecord& start = a.start;
  auto& session = SessionOf(a.ctx.host);
  const Placement p =
      DesignedPlacement(start, a.designName, a.pageCount, session.FrameList, session.ShareValueData);

  pages::SetControlName(TC, p.name);
  Box box{p.left, p.top, p.setWidth ? p.width : TC.width(), p.setHeight ? p.height : TC.height()};
  if (start.ZUVVisible == "0") TC.setVisible(false);
  if (start.ZUVEnabled == "0") TC.setEnabled(false);
  // The tag must be set before the font step, because KindTakesFont reads it back from the
  // control.
  TC.setTag(StrictInt(start.ZUVTag));

  if (KindTakesFont(static_cast<int>(TC.tag()), TC.cls())) {
    webui::Font f = TC.font();
    f.charset = kFontCharset;
    f.name = start.ZUVFontName;
    f.size = util::StrToIntDef(start.ZUVFontSize, kDefaultFontSize);
    f.color = static_cast<webui::Color>(util::StrToInt64Def(start.ZUVFontColor, 0));
    TC.setFont(f);
  }

  // The factory arguments may name the control itself as parent; it must not become its own
  // parent.
  if (&a.parent != &TC) TC.setParent(&a.parent);

  // A copy-placed control ends here, with its anchors untouched and its designed centring and
  // margins ignored.
  if (p.copyPlaced) {
    TC.setBounds(box.left, box.top, box.width, box.height);
    return;
  }
  // A centred control, and one placed relative to a centred control, stay centred with the page
  // when the screen changes size.
  bool centred = false;
  if (start.ZUVakMiddle == "1") {
    box.left = CentredLeft(a.parent.width(), box.width);
    RecordCentred(a.standardList, a.designName, box.left, start.ZUVLeft);
    centred = true;
  }
  // Relative placement runs after centring and replaces both its left and its flag, so it wins
  // when a record asks for both. The flag then depends on whether the reference control has an
  // entry in standardList.
  if (!start.ZUVakRelative.empty()) {
    box.left = RelativeLeft(start.ZUVLeft, a.standardList, start.ZUVakRelative);
    centred = !a.standardList.value(start.ZUVakRelative).empty();
  }
  Anchors anchors;
  ApplyRightMargin(box, anchors, a.parent.width(), start.ZUVakRight, start.ZUVakLeft == "1");
  ApplyBottomMargin(box, anchors, a.parent.height(), start.ZUVakBottom, start.ZUVakTop == "1");
  // A right anchor takes precedence over centring: only without one is the left anchor dropped and
  // the centre bit set below.
  if (centred && !anchors.right) anchors.left = false;

  TC.setBounds(box.left, box.top, box.width, box.height);
  std::uint8_t bits = 0;
  if (anchors.left) bits |= webui::kAnchorLeft;
  if (anchors.top) bits |= webui::kAnchorTop;
  if (anchors.right) bits |= webui::kAnchorRight;
  if (anchors.bottom) bits |= webui::kAnchorBottom;
  if (centred && !anchors.right) bits |= webui::kAnchorCentre;
  TC.setAnchors(bits);
}

// The mapping holds "control<c>field" entries separated by "<p>". With
// "Edit1<c>NAME<p>Edit2<c>CITY" and CCname "Edit2", the first entry is skipped and CITY is written
// into TC. The loop has no count and ends at the first entry without a control name.
void CreateAndWriteInfoToControl(pages::PagesHost& host, webui::Control* TC,
                                 std::string_view CCname, bool WriteCopyControl, int PageCount) {
  auto& session = SessionOf(host);
  if (session.FrameList.value(kCopyUse).empty()) return;
  const std::string mapping = session.FrameList.value(kCopyFieldMap);
  const std::string tableName = session.FrameList.value(kCopyTable);
  data::Dataset* table = host.MemoryTableDataSet(tableName);

  for (int n = 1;; ++n) {
    const std::string entry = util::GetItem(mapping, "<p>", n);
    const std::string control = util::GetItem(entry, "<c>", 1);
    if (control.empty()) break;
    if (!WriteCopyControl && control != CCname) continue;
    // The table is checked only once an entry applies, so a control that is not in the mapping can
    // be created without the table.
    if (table == nullptr) {
      throw std::runtime_error("memory table '" + tableName + "' not found");
    }
    const std::string field = util::GetItem(entry, "<c>", 2);
    std::string value = table->value(table->requireField(field)).asText();
    ReplaceMyCreateControlValue(host, value, -2);
    if (!WriteCopyControl) {
      if (TC != nullptr) SetMyCreateControlValue(host, value, *TC);
      // The first matching entry settles a single control; later entries for the same name are not
      // looked at.
      return;
    }
    SetMyCreateControlValueEx(host, value, control, PageCount);
  }
}

// Works in two stages: the "<JSFuntion>" block lists names, and each name is then the tag under
// which its code stands in the "<JSCode>" block. A name "click" with the code lines "a();" and
// "b();" gives "click=a();" and "b();" joined by a line break. A name without code still yields an
// entry ending in "=".
util::TextList JSCodeLines(pages::Lines properties) {
  util::TextList props;
  props.lines().assign(properties.begin(), properties.end());
  util::TextList block;
  util::GetTaggedLines(props, block, "<JSFuntion>", false, "", "</JSFuntion>");
  util::TextList code;
  util::GetTaggedLines(block, code, "<JSCode>", false, "", "</JSCode>");
  util::TextList out;
  for (const std::string& line : block) {
    util::TextList sub;
    util::GetTaggedLines(code, sub, "<" + line + ">", false, "", "</" + line + ">");
    out.add(line + "=" + sub.joined("\r\n"));
  }
  return out;
}

void SetJSCode(pages::Lines APageFile, webui::Control& TC) {
  const std::string_view cls = TC.cls();
  if (cls != "button" && cls != "speedbutton" && cls != "panel" && cls != "edit") return;
  for (const std::string& line : JSCodeLines(APageFile)) {
    // Entries without code (the block's marker lines among them) would do nothing in the browser.
    if (line.back() != '=') TC.addClientEvent(line);
  }
}

void AddCssLine(pages::Lines properties, webui::Control& TC) {
  const std::string css = Prop(properties, "CSS");
  if (!css.empty()) TC.addClientEvent(css);
}

void ApplyEditMask(pages::Lines properties, webui::Control& TC) {
  if (Prop(properties, "ScreenMask") != "1") return;
  std::string text = Prop(properties, "MaskShow");
  if (text.empty()) text = "正在加载数据,请稍候...";
  // Only the text and the message: the edit's mask stays as the web UI layer has it.
  webui::ScreenMask m = TC.mask();
  m.text = std::move(text);
  m.showMessage = true;
  TC.setMask(m);
}

// Unlike the edit mask, this one switches the mask on and takes MaskShow as it is, so an empty
// text stays empty.
void ApplyListMask(pages::Lines properties, webui::Control& TC) {
  if (Prop(properties, "ScreenMask") != "1") return;
  webui::ScreenMask m = TC.mask();
  m.enabled = true;
  m.text = Prop(properties, "MaskShow");
  TC.setMask(m);
}

// Driven by the Start record instead of a property line. The waitData argument picks which of the
// two flags is set, and the other keeps its current value.
void ApplyWaitMask(const pages::StartRecord& start, webui::Control& TC, bool waitData) {
  if (start.ZUVWaitForReturn != "1") return;
  webui::ScreenMask m = TC.mask();
  m.enabled = true;
  if (waitData) {
    m.waitData = true;
  } else {
    m.showMessage = true;
  }
  m.text = "正在加载数据，请稍候...";
  TC.setMask(m);
}

bool HasLogic(pages::Lines properties) {
  return !Prop(properties, "ExecLogical.SQLString1").empty();
}

}  // namespace torvan::controls
