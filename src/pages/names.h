#pragma once
// Control names: design names (as in the page definition) and run-time names (design name + "_"
// + page number), the lookup of a live control from a script's name, number ranges in lists, and
// the extraction of one control's sub-definition for copying.

#include <optional>
#include <string>
#include <string_view>

#include "logic/flow.h"
#include "logic/host.h"
#include "pages/page_definition.h"
#include "pages/page_state.h"
#include "util/text_list.h"

namespace torvan::webui {
class Control;
}  // namespace torvan::webui

namespace torvan::pages {

inline constexpr std::string_view kCopySuffix = "_VYXRTC";

// Design name + "_" + page number, except share-value names and "VYXabs" names, kept as they are.
std::string GetRealControlName(std::string_view DesignName, int PageCount);
std::string GetRealControlName(std::string_view DesignName, std::string_view PageCount);

// The reverse: cut at the last "_" (the page number -1 when the rest is not an integer). Names
// kept whole by GetRealControlName give themselves and leave PageCount as it was.
void GetDesignControlName(std::string_view RealControlName, std::string& DesignName, int& PageCount);

// Text before the first "_VYXRTC" (the source of a repeated copy), or the whole name.
std::string CutCopySuffix(std::string_view name);

// Names a newly created control. Names are unique within an owner (letter case ignored): when
// the owner already has a control of that name, the new control is destroyed again and
// std::runtime_error("A component named " + name + " already exists") is raised, so a factory
// stops before it builds anything inside it.
void SetControlName(webui::Control& control, std::string name);

// The first control owned by container whose name equals name exactly; null when none.
webui::Control* FindOwnedControl(const webui::Control* container, std::string_view name);

// The live control a script names: "TopPanel.", "BottomPanel.", "LeftPanel." and "PopPanel."
// choose a bar or the public window; without a prefix the bottom status bar, the menu bar, the
// top status bar and then the page PageCount are searched (a negative PageCount: bars only).
webui::Control* ReturnCreateControl(PageState& state, std::string_view DesignName, int PageCount);

// ReturnCreateControl as the interpreter's host answers it: run-time name, browser id, kind code.
std::optional<logic::ControlRef> FindControlRef(PageState& state, std::string_view DesignName,
                                                int PageCount);

// Ranges "a..b" in comma lists are expanded by the interpreter's GetDotString (logic/flow.h),
// which the flow commands need below this layer.
using logic::GetDotString;

// A small page definition holding only control Controlname and what it contains: ControlType
// "0" an ordinary control, "1" a panel, "2" a page control. It stops taking sections at about
// maxLines lines.
void GetCopyControlInfo(const PageDefinition& SourcePageFile, util::TextList& CopyControlFile,
                        std::string_view Controlname, std::string_view ControlType,
                        std::size_t maxLines = kMaxExpandedLines);

}  // namespace torvan::pages
