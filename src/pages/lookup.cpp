// The lookups of live controls declared in names.h; the rest of names.h needs no web UI layer.
#include "pages/names.h"

#include <stdexcept>

#include "pages/page_state.h"
#include "util/text.h"
#include "webui/control.h"

namespace torvan::pages {

// The match may be the control itself, so giving a control its present name passes. On a clash the
// control is already destroyed when the exception leaves, so the caller must not touch its
// reference again.
void SetControlName(webui::Control& control, std::string name) {
  webui::Control* other = control.owner().findComponent(name);
  if (other && other != &control) {
    control.destroy();
    throw std::runtime_error("A component named " + name + " already exists");
  }
  control.setName(std::move(name));
}

webui::Control* FindOwnedControl(const webui::Control* container, std::string_view name) {
  if (!container) return nullptr;
  // The owner's index ignores letter case; an exact match is the first one only when the first
  // match without regard to case is exact.
  webui::Control* c = container->findComponent(name);
  // No match without regard to case means no exact one either, so the scan below is skipped.
  if (!c) return nullptr;
  if (c->name() == name) return c;
  for (std::size_t i = 0; i < container->componentCount(); ++i) {
    webui::Control& o = container->component(i);
    if (o.name() == name) return &o;
  }
  return nullptr;
}

webui::Control* ReturnCreateControl(PageState& state, std::string_view DesignName, int PageCount) {
  if (DesignName.empty()) return nullptr;
  struct Prefix {
    std::string_view text;
    int page;
  };
  static constexpr Prefix kPrefixes[] = {{"TopPanel.", kTopStatusBarPage},
                                         {"BottomPanel.", kBottomStatusBarPage},
                                         {"LeftPanel.", kMenuBarPage},
                                         {"PopPanel.", kPublicWindowPage}};
  // A prefix settles the container: when the control is not there the answer is null, and neither
  // the other bars nor the page are tried.
  for (const auto& p : kPrefixes) {
    if (util::StartsWith(DesignName, p.text)) {
      std::string_view rest = DesignName.substr(p.text.size());
      return FindOwnedControl(ExistingScrollBox(state, p.page), GetRealControlName(rest, p.page));
    }
  }
  // The run-time name is built anew for each container, because the suffix is that container's own
  // page number. A bar's control hides a page control of the same design name.
  for (int bar : {kBottomStatusBarPage, kMenuBarPage, kTopStatusBarPage}) {
    if (auto* c = FindOwnedControl(ExistingScrollBox(state, bar), GetRealControlName(DesignName, bar)))
      return c;
  }
  if (PageCount < 0) return nullptr;
  // "Edit1" with PageCount 3 is looked up as "Edit1_3" in the container of page 3.
  return FindOwnedControl(ExistingScrollBox(state, PageCount), GetRealControlName(DesignName, PageCount));
}

std::optional<logic::ControlRef> FindControlRef(PageState& state, std::string_view DesignName,
                                                int PageCount) {
  webui::Control* c = ReturnCreateControl(state, DesignName, PageCount);
  if (!c) return std::nullopt;
  return logic::ControlRef{c->name(), c->jsId(), static_cast<int>(c->tag())};
}

}  // namespace torvan::pages
