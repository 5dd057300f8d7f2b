/*
 * Turns a page definition, written as text by the helpers, into live controls that tests can look
 * up by design name. The text goes into the page's list box, the walker reads it and calls the
 * registered factories, and the controls end up in the container. Alerts, scripts and messages are
 * collected in vectors for tests to inspect.
 */
#pragma once
// A page of controls in a session without a browser: a fake interpreter host and page host
// around the web UI layer's test environment, a page container in slot 1 and the factories of
// this layer.

#include <map>
#include <string>
#include <vector>

#include "controls/factories.h"
#include "data/data_module.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::controls::testing {

// Records alerts and scripts and answers page lookups from the same page state that the walker
// uses, held by reference and not owned.
class FakeLogicHost : public logic::Host {
 public:
  explicit FakeLogicHost(pages::PageState& pages) : pages_(pages) {}
  logic::SessionState state;
  std::vector<std::string> alerts, scripts;

  logic::SessionState& Session() override { return state; }
  void ShowAlert(std::string_view text) override { alerts.emplace_back(text); }
  void AddJavaScript(std::string_view js) override { scripts.emplace_back(js); }
  const util::TextList* PageControlList(int page) override {
    auto* def = pages::ReturnStringList(pages_, page);
    // A page without a definition gives null, which must not be dereferenced for its lines.
    return def == nullptr ? nullptr : &def->lines();
  }
  logic::ContainerHandle PageContainer(int page) override {
    return pages::ReturnScrollBox(pages_, page);
  }

 private:
  pages::PageState& pages_;
};

class FakePagesHost : public pages::PagesHost {
 public:
  FakePagesHost() : logic(state), data(identity) {}
  // Members are built in declaration order, so state and identity stay ahead of logic and data,
  // whose constructors take them.
  pages::PageState state;
  FakeLogicHost logic;
  data::SessionIdentity identity;
  data::DataModule data;
  std::vector<std::string> messages;
  // The memory tables repeated controls are filled from, by name.
  std::map<std::string, data::Dataset*, std::less<>> memoryTables;

  pages::PageState& Pages() override { return state; }
  logic::Host& Logic() override { return logic; }
  data::DataModule& Data() override { return data; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  data::Dataset* MemoryTableDataSet(std::string_view name) override {
    auto it = memoryTables.find(name);
    return it == memoryTables.end() ? nullptr : it->second;
  }
};

// Start record text from its fields (1-based): {{1,"10"},{3,"1"}}.
inline std::string Start(std::initializer_list<std::pair<int, std::string>> fields) {
  // Field numbers must lie in 1 to 28, as the index is not checked. Fields 1 = 10 and 3 = 1 give
  // 10<c><c>1 followed by 25 more separators.
  std::vector<std::string> f(28);
  for (const auto& [n, v] : fields) f[static_cast<std::size_t>(n - 1)] = v;
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "<c>" : "") + f[i];
  return s;
}

struct ControlEntry {
  std::string name;
  std::string start;
  std::vector<std::string> properties;
  // Goes into the Controls list alone; the properties sit in a Control_ section whatever the type.
  std::string type = "Control";
};

// A page definition of the given controls at the top level.
inline std::string PageText(const std::vector<ControlEntry>& controls,
                            const std::vector<std::string>& extra = {}) {
  std::string t = "<Config>\r\n</Config>\r\n<Controls>\r\n";
  for (const auto& c : controls) t += c.name + "=" + c.type + "\r\n";
  t += "</Controls>\r\n";
  for (const auto& c : controls) {
    t += "<Control_" + c.name + ">\r\nStart=" + c.start + "\r\n";
    for (const auto& p : c.properties) t += p + "\r\n";
    t += "</Control_" + c.name + ">\r\n";
  }
  for (const auto& l : extra) t += l + "\r\n";
  return t;
}

// Keeps one page in slot 1. The page state holds a plain pointer to the container, which is
// created under the main window of env.
class PageFixture {
 public:
  static constexpr int kPage = 1;

  PageFixture() {
    RegisterControlFactories(registry);
    container = &env.mainWindow().create<webui::TUniScrollBox>();
    container->setName("MyScrollBox1");
    // Centring, margins and percentages in the tests are worked out from this size.
    container->setBounds(0, 0, 375, 600);
    host.state.OpenScrollBox[kPage] = container;
    host.logic.state.SystemUrl = "http://h/app";
  }

  // Builds the page into slot 1; false when a control failed.
  bool build(const std::string& text) {
    // The definition has to be in the list box first, because the walker reads it from there. The
    // page text 1 passed below must agree with kPage, or names and lookups would not match.
    host.state.OpenListBox[kPage].setText(text);
    pages::PageContext ctx{host, registry};
    return pages::CreateControlToWindow(ctx, *container, *container, host.state.OpenListBox[kPage],
                                        "1");
  }

  webui::Control* find(std::string_view design) {
    return pages::ReturnCreateControl(host.state, design, kPage);
  }
  template <class T>
  T& as(std::string_view design) {
    auto* c = dynamic_cast<T*>(find(design));
    // Throws on a missing control or a wrong type, so the test fails with the name instead of
    // using a null pointer.
    if (c == nullptr) throw std::runtime_error("no control " + std::string(design));
    return *c;
  }

  webui::TestEnv env;
  FakePagesHost host;
  pages::FactoryRegistry registry;
  webui::Control* container = nullptr;
};

}  // namespace torvan::controls::testing
