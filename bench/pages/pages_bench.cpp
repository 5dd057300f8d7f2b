// Building a page of 200 controls: parsing and every property lookup, and the whole build
// (parse, walk, create, first render) with a plain edit factory in a browserless session.
#include <benchmark/benchmark.h>

#include <string>

#include "data/data_module.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/page_definition.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"
#include "page_text.h"

namespace {

using namespace torvan;

// Built on the first call and handed out by reference afterwards, so repeated iterations do not
// pay for assembling the text again.
const std::string& Text200() {
  static const std::string t = bench::PageText(200);
  return t;
}

void BM_ParseAndReadEveryProperty(benchmark::State& state) {
  for (auto _ : state) {
    pages::PageDefinition page(Text200());
    std::size_t n = 0;
    for (const auto& line : page.namedSection("Controls")) {
      // Cuts a line such as Edit0=Control down to Edit0, the name the property lookups expect.
      std::string name = line.substr(0, line.find('='));
      auto start = pages::GetPropertiesStr(page.controlProperty(name, "Start"));
      // Adding up the sizes uses the result of every lookup; DoNotOptimize then keeps the sum, so
      // the compiler cannot drop the work being timed.
      n += start.ZUVTag.size() + page.controlProperty(name, "CSS").size() +
           page.controlProperty(name, "ScreenMask").size() +
           page.controlProperty(name, "FieldLabelFont").size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ParseAndReadEveryProperty)->Unit(benchmark::kMicrosecond);

// Supplies the page builder with plain members instead of a running server. The order of the
// members matters: data is constructed from id, so id has to be declared before it.
class BenchHost : public pages::SessionHost {
 public:
  logic::SessionState& Session() override { return session; }
  pages::PageState& Pages() override { return state; }
  data::DataModule& Data() override { return data; }
  const pages::FactoryRegistry& Factories() const override { return factories; }
  logic::SessionState session;
  pages::PageState state;
  data::SessionIdentity id;
  data::DataModule data{id};
  pages::FactoryRegistry factories;
};

void BM_BuildAndRender(benchmark::State& state) {
  webui::TestEnv env;
  env.boot();
  BenchHost host;
  // Creates the edit under the given owner, then names, parents and sizes it from the parsed Start
  // record. std::stoi throws on empty or non-numeric text, so the four bounds must be numbers.
  host.factories.add(1, [](pages::FactoryArgs& a) -> webui::Control* {
    auto& e = a.owner.create<webui::TUniEdit>();
    e.setName(pages::GetRealControlName(a.designName, a.pageCount));
    e.setParent(&a.parent);
    e.setBounds(std::stoi(a.start.ZUVLeft), std::stoi(a.start.ZUVTop), std::stoi(a.start.ZUVWidth),
                std::stoi(a.start.ZUVHeight));
    e.setText(a.start.ZUVCaption);
    return &e;
  });
  auto& box = env.mainWindow().create<webui::TUniScrollBox>();
  box.setName("MyScrollBox1");
  // Takes what booting and creating the scroll box left behind, before the timed loop starts.
  env.takeOps();
  for (auto _ : state) {
    pages::PageDefinition page(Text200());
    pages::PageContext ctx{host, host.factories};
    pages::CreateControlToWindow(ctx, box, box, page, "1");
    // The reply text the server would send (not parsed back, as a browser does that).
    benchmark::DoNotOptimize(env.session().takeReply());
    // Teardown is left out of the time. The controls are destroyed and the reply this causes is
    // taken, so the next iteration builds into an empty box and its reply holds only its own work.
    state.PauseTiming();
    box.destroyComponents();
    env.session().takeReply();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
