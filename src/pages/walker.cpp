/*
 * Builds the controls of a page from its definition: each line of a control list names a control,
 * the tag in its Start value selects a factory, and the factory creates it under the given owner
 * and parent. Panels and tab sheets go through the same pass with their own sections, and nested
 * passes share the depth counter in ctx. A pass that meets a failure shows a message, stops and
 * returns false.
 */
#include "pages/walker.h"

#include <climits>
#include <stdexcept>

#include "logic/host.h"
#include "pages/names.h"
#include "pages/pages_host.h"
#include "util/text.h"
#include "webui/controls.h"

namespace torvan::pages {

FactoryRegistry& SharedFactoryRegistry() {
  static FactoryRegistry registry;
  return registry;
}

// Checks the range before narrowing, so a tag such as 3000000000 is reported as invalid rather
// than turned into some other kind code.
int KindCodeOf(std::string_view zuvTag) {
  auto v = util::TryStrToInt(zuvTag);
  if (!v || *v < INT_MIN || *v > INT_MAX)
    throw std::runtime_error("'" + std::string(zuvTag) + "' is not a valid integer value");
  return static_cast<int>(*v);
}

namespace {

// Restores the depth on every way out of a pass, including an exception, so that one failed
// container does not use up nesting for the next.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// Without "=" the find gives npos and the whole line is the name. The view points into the line,
// which must outlive it.
std::string_view LineName(std::string_view line) { return line.substr(0, line.find('=')); }

// A control whose creation fails is neither shown nor kept: whatever its factory had already
// created under the owner (the control, a companion label) goes with it, before the browser hears
// of any of it.
class CreationGuard {
 public:
  explicit CreationGuard(webui::Component& owner) : owner_(owner), mark_(owner.componentCount()) {}
  CreationGuard(const CreationGuard&) = delete;
  CreationGuard& operator=(const CreationGuard&) = delete;
  ~CreationGuard() {
    if (kept_) return;
    // Destroys from the end, relying on new components being appended. If the mark is 12 and the
    // factory added a control and a label, indexes 13 and 12 go and the earlier twelve stay.
    while (owner_.componentCount() > mark_)
      owner_.destroyComponent(owner_.component(owner_.componentCount() - 1));
  }
  void keep() { kept_ = true; }

 private:
  webui::Component& owner_;
  const std::size_t mark_;
  bool kept_ = false;
};

// One control of a pass; throws on failure.
void BuildOne(PageContext& ctx, util::TextList& standardList, webui::Control& owner,
              webui::Control& parent, const PageDefinition& page, std::string_view name,
              std::string_view pageCount) {
  // Ends the recursion when containers list each other. The pass that called this has already
  // raised the depth, and it catches the error and reports it.
  if (ctx.depth > kMaxContainerNesting)
    throw std::runtime_error("容器嵌套超过 " + std::to_string(kMaxContainerNesting) + " 层");
  Lines properties = page.controlBlock(name);
  std::string startText = PropertyValue(properties, "Start");
  // The factory may build nested containers, which overwrite the session's Start value.
  StartRecord own = GetPropertiesStr(startText);
  ctx.host.Pages().startText = std::move(startText);
  const int code = KindCodeOf(own.ZUVTag);
  const Factory* factory = ctx.factories.find(code);
  // A kind without a factory is skipped silently; the pass goes on with the next line.
  if (!factory || !*factory) return;
  FactoryArgs args{ctx, standardList, page, name, properties, own, owner, parent, pageCount,
                   static_cast<Kind>(code)};
  CreationGuard guard(owner);
  webui::Control* created = (*factory)(args);
  // Names are unique within an owner (letter case ignored): building over existing controls, as
  // a bar rebuilt without clearing, fails at the first name already there.
  if (created && !created->name().empty()) {
    webui::Control* first = created->owner().findComponent(created->name());
    if (first && first != created)
      throw std::runtime_error("A component named " + created->name() + " already exists");
  }
  // Any exception before this point, the duplicate name included, leaves the guard to remove what
  // the factory made.
  guard.keep();
}

}  // namespace

// Stops at the first failing line, but controls built from earlier lines stay. The end event is
// sent only after a complete pass, and an empty or missing section counts as complete.
bool CreateControlsFromList(PageContext& ctx, webui::Control& Owner_C, webui::Control& Parent_C,
                            const PageDefinition& PageFile, Lines controlList,
                            std::string_view MyPageCount, std::string_view EndToMessage) {
  DepthGuard guard(ctx.depth);
  util::TextList standardList;
  for (const auto& line : controlList) {
    std::string_view name = LineName(line);
    std::string error;
    try {
      BuildOne(ctx, standardList, Owner_C, Parent_C, PageFile, name, MyPageCount);
      continue;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown error";
    }
    ctx.host.ShowMessage("控件 : " + std::string(name) + " " + error);
    return false;
  }
  if (!EndToMessage.empty()) ctx.host.Logic().AddJavaScript(EndEventScript(EndToMessage));
  return true;
}

std::string EndEventScript(std::string_view event) {
  return "ajaxRequest(MainForm.window,'" + std::string(event) + "',[]);";
}

bool CreateControlToWindow(PageContext& ctx, webui::Control& Owner_C, webui::Control& Parent_C,
                           const PageDefinition& PageFile, std::string_view MyPageCount,
                           std::string_view EndToMessage) {
  return CreateControlsFromList(ctx, Owner_C, Parent_C, PageFile,
                                PageFile.namedSection(kControlsSection), MyPageCount, EndToMessage);
}

std::string ContainerDesignName(std::string_view runtimeName) {
  std::string design;
  int page = 0;
  GetDesignControlName(runtimeName, design, page);
  return CutCopySuffix(design);
}

// Cuts at the last underscore, so "Main_Sheet_2" gives "Main_Sheet" before CutCopySuffix is
// applied. A name without an underscore gives an empty design name.
std::string TabSheetDesignName(std::string_view runtimeName) {
  auto p = runtimeName.rfind('_');
  if (p == std::string_view::npos) return {};
  return CutCopySuffix(runtimeName.substr(0, p));
}

bool MyInsertControlToPanel(PageContext& ctx, webui::Control& Owner_C, webui::Control& Panel,
                            const PageDefinition& AllPageFile, std::string_view MyPageCount) {
  std::string section(kPanelPrefix);
  section += ContainerDesignName(Panel.name());
  return CreateControlsFromList(ctx, Owner_C, Panel, AllPageFile, AllPageFile.namedSection(section),
                                MyPageCount);
}

bool MyInsertTabSheetToPageControl(PageContext& ctx, webui::Control& Owner_C,
                                   webui::TUniPageControl& PageControl,
                                   const PageDefinition& AllPageFile, std::string_view MyPageCount) {
  std::string section(kPageControlPrefix);
  section += ContainerDesignName(PageControl.name());
  bool ok = true;
  for (const auto& line : AllPageFile.namedSection(section)) {
    auto p = line.find('=');
    auto& sheet = Owner_C.create<webui::TUniTabSheet>();
    // The name must be set before the sheet is filled, because MyInsertControlToTabSheet derives
    // the section to read from it.
    sheet.setName(std::string(LineName(line)));
    // Only the first "=" separates, so "T_1=A=B" gives the caption "A=B".
    sheet.setCaption(p == std::string::npos ? std::string() : line.substr(p + 1));
    sheet.setPageControl(PageControl);
    // The call stands left of "&& ok" so that later sheets are still filled after one has failed;
    // the result is then false.
    ok = MyInsertControlToTabSheet(ctx, Owner_C, sheet, AllPageFile, MyPageCount) && ok;
  }
  return ok;
}

// Owner_C remains the owner while only the parent changes, so control names must be unique across
// all sheets built under it, not just within one sheet.
bool MyInsertControlToTabSheet(PageContext& ctx, webui::Control& Owner_C, webui::Control& TabSheet,
                               const PageDefinition& AllPageFile, std::string_view MyPageCount) {
  std::string section(kTabSheetPrefix);
  section += TabSheetDesignName(TabSheet.name());
  return CreateControlsFromList(ctx, Owner_C, TabSheet, AllPageFile,
                                AllPageFile.namedSection(section), MyPageCount);
}

}  // namespace torvan::pages
