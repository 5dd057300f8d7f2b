// 500 copies of a 5-control panel through the real command path: the interpreter runs the card
// page's button script "CopyControl(Card;1;4,4;2;500;…)" in a browserless session with the real
// factories, and the reply to the browser is rendered. The synchronous form makes all copies in
// one request; the asynchronous form makes one per "CopyControlIsOK" confirmation. The baseline is
// the same 500 panels and 2,500 controls designed as a plain page, built by the walker.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "controls/commands/copy_commands.h"
#include "pages/loader.h"
#include "pages/page_definition.h"
#include "pages/walker.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/control.h"

namespace {

using namespace torvan;
using controls::testing::UiFixture;

constexpr int kCopies = 500;
constexpr int kPerRow = 2;
constexpr int kGap = 4;
constexpr std::string_view kCardInside[] = {"CardTitle", "CardPrice", "CardQty", "CardPick",
                                            "CardBuy"};

const std::string& CardPage() {
  static const std::string text = [] {
    std::ifstream in(TORVAN_CARD_PAGE, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " TORVAN_CARD_PAGE);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

// The card page's 500 copies written out as designed panels: panel k at the place copy k gets,
// each holding the card's five controls under names of their own.
std::string DesignedPage() {
  const pages::PageDefinition card(CardPage());
  const pages::StartRecord panel = pages::GetPropertiesStr(card.controlProperty("Card", "Start"));
  const int left = std::stoi(panel.ZUVLeft), top = std::stoi(panel.ZUVTop);
  const int stepX = kGap + std::stoi(panel.ZUVWidth), stepY = kGap + std::stoi(panel.ZUVHeight);
  std::string list, blocks;
  for (int k = 1; k <= kCopies; ++k) {
    const std::string n = "Card" + std::to_string(k);
    list += n + "=Panel\n";
    pages::StartRecord at = panel;
    at.ZUVLeft = std::to_string(left + stepX * (k % kPerRow));
    at.ZUVTop = std::to_string(top + stepY * (k / kPerRow));
    std::string start;
    for (int f = 1; f <= pages::StartRecord::kFieldCount; ++f) start += (f > 1 ? "<c>" : "") + at.field(f);
    blocks += "<Control_" + n + ">\nStart=" + start + "\n</Control_" + n + ">\n<Panel_" + n + ">\n";
    std::string inner;
    for (std::string_view c : kCardInside) {
      const std::string name = std::string(c) + std::to_string(k);
      blocks += name + "=Control\n";
      inner += "<Control_" + name + ">\n";
      for (const auto& line : card.controlBlock(c)) inner += line + "\n";
      inner += "</Control_" + name + ">\n";
    }
    blocks += "</Panel_" + n + ">\n" + inner;
  }
  return "<Config>\nLogicalFunctionVarCh=;\n</Config>\n<Controls>\n" + list + "</Controls>\n" + blocks;
}

// The reply the browser would get: the session's ops with the queued script lines (the
// fixture's host collects those instead of queueing them in the session).
std::string Reply(UiFixture& f) {
  for (const auto& js : f.host.javaScript) f.host.env.session().addJavaScript(js);
  f.host.javaScript.clear();
  return f.host.env.session().takeReply();
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The two buttons, the card and its five, and six controls per copy (or per designed panel).
constexpr std::size_t kPageControls = 2 + 6;
constexpr std::size_t kBuiltControls = kPageControls + 6 * kCopies;

// The last control of the last copy; the card page's buttons ask for kCopies copies.
std::string LastCopy() { return "CardBuy_VYXRTC" + std::to_string(kCopies); }

void CheckBuilt(UiFixture& f, std::size_t controls, std::string_view last) {
  Check(f.container->componentCount() == controls, "unexpected number of controls");
  Check(f.Find(last) != nullptr, "the last copy is missing");
}

// Seconds per copy (shown in µs by the reporter's unit prefix), copies per second and the bytes
// of reply per copy.
void CountCopies(benchmark::State& state, std::size_t replyBytes) {
  state.counters["per_copy"] = benchmark::Counter(
      kCopies, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reply_bytes_per_copy"] = static_cast<double>(replyBytes) / kCopies;
  state.SetItemsProcessed(state.iterations() * kCopies);
}

void RemoveCopies(UiFixture& f) {
  pages::DeleteScrollBoxControl(f.host, *f.container, UiFixture::kPage, "Card");
  f.host.env.session().takeReply();
}

// One click of the synchronous button: the script, 500 copies and the reply. With range(0) 1
// the copies of the previous click are still there, so CopyControl removes them first; with 0
// they are removed untimed.
void BM_CopySync(benchmark::State& state) {
  const bool again = state.range(0) == 1;
  UiFixture f;
  f.BuildText(CardPage());
  if (again) Check(f.RunControl("CopySync").Id, "CopySync failed");
  Reply(f);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Check(f.RunControl("CopySync").Id, "CopySync failed");
    const std::string reply = Reply(f);
    state.PauseTiming();
    bytes = reply.size();
    CheckBuilt(f, kBuiltControls, LastCopy());
    if (!again) RemoveCopies(f);
    state.ResumeTiming();
  }
  CountCopies(state, bytes);
}
BENCHMARK(BM_CopySync)->ArgName("again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The asynchronous button's 500 confirmations, each one copy and its reply (the click that
// suspends the script is not timed).
void BM_CopyAsyncConfirmations(benchmark::State& state) {
  UiFixture f;
  f.BuildText(CardPage());
  Reply(f);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveCopies(f);
    Check(f.RunControl("CopyAsync").Id, "CopyAsync failed");
    Reply(f);
    bytes = 0;
    state.ResumeTiming();
    for (int n = 1; n <= kCopies; ++n) {
      controls::ContinueCopyControl(f.host);
      bytes += Reply(f).size();
    }
    state.PauseTiming();
    CheckBuilt(f, kBuiltControls, LastCopy());
    Check(f.host.session.FrameList.empty(), "copy mode still on");
    state.ResumeTiming();
  }
  CountCopies(state, bytes);
}
BENCHMARK(BM_CopyAsyncConfirmations)->Unit(benchmark::kMillisecond);

// Baseline: the same controls designed as 500 panels of a plain page, through the walker.
void BM_DesignedPanels(benchmark::State& state) {
  UiFixture f;
  const std::string text = DesignedPage();
  std::size_t bytes = 0;
  for (auto _ : state) {
    f.BuildText(text);
    const std::string reply = Reply(f);
    state.PauseTiming();
    bytes = reply.size();
    CheckBuilt(f, 6 * kCopies, "CardBuy" + std::to_string(kCopies));
    pages::DeleteScrollBoxControl(f.host, *f.container, UiFixture::kPage, {});
    f.host.env.session().takeReply();
    state.ResumeTiming();
  }
  CountCopies(state, bytes);
}
BENCHMARK(BM_DesignedPanels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
