#pragma once
// The container walker: creates the controls of one container from a page definition, one
// factory call per line of the container's control list, the factory chosen by the control's kind
// code (field 3 of its Start record). Factories are registered by kind code; panels and page
// controls call back into the walker for their children (MyInsertControlToPanel and siblings).
//
// Failure rule: when anything fails while one control is handled (a kind code that is not an
// integer, an exception from its factory), the message box "控件 : " + design name + " " + error
// text is shown and the rest of that container's pass is skipped; controls created before stay.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pages/kinds.h"
#include "pages/page_definition.h"
#include "util/text_list.h"

namespace torvan::webui {
class Control;
class TUniPageControl;
}  // namespace torvan::webui

namespace torvan::pages {

class PagesHost;
class FactoryRegistry;

// What one pass of the walker (and every factory it calls) works with.
struct PageContext {
  PagesHost& host;                   // the session's page state and the services from above
  const FactoryRegistry& factories;  // kind code -> factory
  int depth = 0;                     // nesting of container passes, bounded by kMaxNesting
};

// Containers nested deeper than this fail like a factory error ("控件 : " + name + " " + text).
inline constexpr int kMaxContainerNesting = 32;

// What a factory receives. The walker has already copied `start` into the session's Start fields
// (PageState::start) before the call, as the factories of the kinds read them there.
struct FactoryArgs {
  PageContext& ctx;
  util::TextList& standardList;   // shared by the controls of one pass (centred placement)
  const PageDefinition& pageFile;  // the page's whole definition (panels, page controls need it)
  std::string_view designName;    // N of "<Control_" + N + ">"
  Lines properties;               // the lines of that block, without its markers
  const StartRecord& start;       // its Start record, split
  webui::Control& owner;          // the page's container: owns every control of the page
  webui::Control& parent;         // the container the control is placed in
  std::string_view pageCount;     // the page number in decimal
  Kind kind;                      // the kind code (ZUVTag as integer)
};

// Creates one control and returns it (null when the kind creates nothing). Failures are thrown
// as std::exception; what() is the error text shown after the control's name. A returned control
// whose name its owner already has (letter case ignored) is destroyed again and fails with
// "A component named " + name + " already exists".
using Factory = std::function<webui::Control*(FactoryArgs&)>;

class FactoryRegistry {
 public:
  // Replaces the factory of that kind code (any integer: tests register kinds of their own).
  void add(int kind, Factory factory) { factories_[kind] = std::move(factory); }
  void add(Kind kind, Factory factory) { add(Code(kind), std::move(factory)); }
  // Null for a kind code without a factory (such a control creates nothing).
  const Factory* find(int kind) const {
    auto it = factories_.find(kind);
    return it == factories_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return factories_.size(); }

 private:
  std::unordered_map<int, Factory> factories_;
};

// The process-wide registry that sessions use; filled at start, read-only afterwards.
FactoryRegistry& SharedFactoryRegistry();

// "'" + text + "' is not a valid integer value" unless text is a decimal integer in int range.
int KindCodeOf(std::string_view zuvTag);

// Creates the controls of the top-level list ("<Controls>") of PageFile, owned by Owner_C and
// placed in Parent_C, under page number MyPageCount. When EndToMessage is non-empty and the pass
// completed, queues "ajaxRequest(MainForm.window,'" + EndToMessage + "',[]);". Returns false
// when a control failed (its message was shown).
bool CreateControlToWindow(PageContext& ctx, webui::Control& Owner_C, webui::Control& Parent_C,
                           const PageDefinition& PageFile, std::string_view MyPageCount,
                           std::string_view EndToMessage = {});

// The line that asks the browser for the event (no parameters) when a pass has completed.
std::string EndEventScript(std::string_view event);

// The same pass over an explicit control list (the children of a panel or a tab sheet): as if
// the list were the "<Controls>" section of a copy of PageFile, without copying the page.
bool CreateControlsFromList(PageContext& ctx, webui::Control& Owner_C, webui::Control& Parent_C,
                            const PageDefinition& PageFile, Lines controlList,
                            std::string_view MyPageCount, std::string_view EndToMessage = {});

// Children of containers, called by the panel and page-control factories with the page's whole
// definition. The container's design name comes from its run-time name (cut at the last "_",
// then before "_VYXRTC", so copies use their source's definition).
bool MyInsertControlToPanel(PageContext& ctx, webui::Control& Owner_C, webui::Control& Panel,
                            const PageDefinition& AllPageFile, std::string_view MyPageCount);
bool MyInsertTabSheetToPageControl(PageContext& ctx, webui::Control& Owner_C,
                                   webui::TUniPageControl& PageControl,
                                   const PageDefinition& AllPageFile, std::string_view MyPageCount);
bool MyInsertControlToTabSheet(PageContext& ctx, webui::Control& Owner_C, webui::Control& TabSheet,
                               const PageDefinition& AllPageFile, std::string_view MyPageCount);

// Design name of a container for its children's sections: GetDesignControlName of the run-time
// name, cut before the first "_VYXRTC".
std::string ContainerDesignName(std::string_view runtimeName);
// Tab sheets: the name cut at its last "_", then before "_VYXRTC".
std::string TabSheetDesignName(std::string_view runtimeName);

}  // namespace torvan::pages
