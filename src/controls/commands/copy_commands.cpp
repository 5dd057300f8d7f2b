#include "controls/commands/copy_commands.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "controls/commands/command_common.h"
#include "controls/create_info.h"
#include "data/dataset.h"
#include "logic/continuation.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/control.h"

namespace torvan::controls {
namespace {

using logic::SessionState;

// Copy-mode values only this command and its continuation use.
constexpr std::string_view kStepX = "VYXMCCN_XS";
constexpr std::string_view kStepY = "VYXMCCN_YS";
constexpr std::string_view kScripts = "VYXMCCN_lc";  // page;perCopy;final
constexpr std::string_view kMax = "VYXMCCN_max";
constexpr std::string_view kPerRow = "VYXMCCN_hnumber";

// The copy register of a built page: source design name = number of copies.
constexpr std::string_view kRegister = "VYXCopyControl";
constexpr std::string_view kRegisterBegin = "<VYXCopyControl>";
constexpr std::string_view kRegisterEnd = "</VYXCopyControl>";

constexpr std::string_view kConfirmEvent = "CopyControlIsOK";

// An int from text, or the fallback when the text is no integer in int range.
int IntOr(std::string_view text, int fallback) {
  const auto v = util::TryStrToInt(text);
  return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int>(*v) : fallback;
}

// Ends copy mode when the command or the continuation leaves early through an error; dismissed
// where copy mode is meant to last (the asynchronous form between requests).
class CopyModeGuard {
 public:
  explicit CopyModeGuard(SessionState& s) : s_(s) {}
  ~CopyModeGuard() {
    if (armed_) logic::EndCopyMode(s_);
  }
  CopyModeGuard(const CopyModeGuard&) = delete;
  CopyModeGuard& operator=(const CopyModeGuard&) = delete;
  void dismiss() { armed_ = false; }

 private:
  SessionState& s_;
  bool armed_ = true;
};

// Offset of item n from the source: column n mod perRow, row n div perRow.
void PlaceItem(util::TextList& frame, int n) {
  const std::int64_t perRow = std::max(1, StrictInt(frame.value(kPerRow)));
  const std::int64_t stepX = StrictInt(frame.value(kStepX));
  const std::int64_t stepY = StrictInt(frame.value(kStepY));
  frame.setValue(kCopyLeft, util::IntToStr(stepX * (n % perRow)));
  frame.setValue(kCopyTop, util::IntToStr(stepY * (n / perRow)));
}

// What every copy of one repetition is made with.
struct CopyTarget {
  pages::PagesHost& host;
  int page;
  webui::Control& owner;   // the page's container
  webui::Control& parent;  // the source's parent
  pages::PageDefinition definition;
};

CopyTarget TargetOf(pages::PagesHost& host, int page, webui::Control& source) {
  webui::Control* owner = pages::ReturnScrollBox(host.Pages(), page);
  if (owner == nullptr) throw std::runtime_error("page " + std::to_string(page) + " is not built");
  webui::Control* parent = source.parent() != nullptr ? source.parent() : owner;
  return {host, page, *owner, *parent,
          pages::PageDefinition(host.Logic().Session().CopyControlFile)};
}

// Copy n: its number in the share list, its offset, then the walker over the copy definition.
// False when a control of the copy failed (its message box is shown).
bool MakeCopy(CopyTarget& t, int n, std::string_view endMessage) {
  SessionState& s = t.host.Logic().Session();
  s.ShareValueData.setValue(kCopyNumber, util::IntToStr(n));
  PlaceItem(s.FrameList, n);
  pages::PageContext ctx{t.host, t.host.Factories()};
  return pages::CreateControlToWindow(ctx, t.owner, t.parent, t.definition,
                                      util::IntToStr(t.page), endMessage);
}

// The script of a control of the page, when one is named; its result is not used.
void RunScript(pages::PagesHost& host, int page, std::string_view control) {
  if (control.empty()) return;
  logic::Host& lh = host.Logic();
  (void)logic::ExecLogicalSQLString(lh, lh.PageControlList(page), lh.PageContainer(page), page,
                                    control, logic::kModeClick);
}

bool Registered(const pages::PageDefinition& page, std::string_view source) {
  return pages::HasProperty(page.namedSection(kRegister), source);
}

// A copy of the arguments, substituted where the command says.
struct CopyArgs {
  std::string source, type, gaps, async, perCopy, final, table, mapping;
  int perRow = 1;
  int max = 0;
};

CopyArgs ReadArgs(logic::Run& run) {
  CopyArgs a;
  a.source = run.SubstitutedArg(1);
  a.type = run.Arg(2);
  a.gaps = run.SubstitutedArg(3);
  a.perRow = std::max(1, IntOr(run.SubstitutedArg(4), 1));
  a.max = IntOr(run.SubstitutedArg(5), 0);
  a.async = run.Arg(6);
  a.perCopy = run.SubstitutedArg(7);
  a.final = run.SubstitutedArg(8);
  a.table = run.SubstitutedArg(9);
  a.mapping = run.SubstitutedArg(10);
  return a;
}

}  // namespace

void Cmd_CopyControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = detail::PagesOrFail(run);
  if (host == nullptr) return;
  const CopyArgs a = ReadArgs(run);
  // Checked before anything changes: any other value would leave copy mode on for good.
  if (a.async != "0" && a.async != "1") return run.Fail(std::string(kBadCopyMode));
  const int page = run.PageCount();
  webui::Control* source = detail::FindOnPage(*host, run, a.source);
  if (source == nullptr) throw std::runtime_error(std::string(detail::kNoControl) + a.source);
  pages::PageDefinition* pageText = pages::ReturnStringList(host->Pages(), page);
  webui::Control* container = pages::ReturnScrollBox(host->Pages(), page);
  if (pageText == nullptr || container == nullptr) {
    return run.Fail(logic::NotAvailableMessage("repeated controls outside a page"));
  }
  source->setVisible(true);

  data::Dataset* table = nullptr;
  if (!a.table.empty()) {
    table = host->MemoryTableDataSet(a.table);
    if (table == nullptr) return run.Fail("内存表: " + a.table + " 操作出错");
    table->first();
  }

  SessionState& s = run.session();
  CopyModeGuard guard(s);
  s.FrameList.setValue(kCopyUse, "1");
  int max = a.max;
  if (table != nullptr && max == 0) {
    max = static_cast<int>(table->recordCount()) - 1;
    if (max == -1) {
      source->setVisible(false);
      if (Registered(*pageText, a.source))
        pages::DeleteScrollBoxControl(*host, *container, page, a.source);
      return;
    }
    s.FrameList.setValue(kCopyUse, "2");
  }

  pages::GetCopyControlInfo(*pageText, s.CopyControlFile, a.source, a.type);
  s.ShareValueData.setValue(kCopyNumber, "0");
  const int gapX = IntOr(util::GetItem(a.gaps, ",", 1), 1);
  const int gapY = IntOr(util::GetItem(a.gaps, ",", 2), 1);
  util::TextList& f = s.FrameList;
  f.setValue(kCopyWidth, util::IntToStr(source->width()));
  f.setValue(kCopyHeight, util::IntToStr(source->height()));
  f.setValue(kStepX, util::IntToStr(std::int64_t{gapX} + source->width()));
  f.setValue(kStepY, util::IntToStr(std::int64_t{gapY} + source->height()));
  f.setValue(kScripts, util::IntToStr(page) + ";" + a.perCopy + ";" + a.final);
  f.setValue(kMax, util::IntToStr(max));
  f.setValue(kPerRow, util::IntToStr(a.perRow));
  f.setValue(kCopyName, a.source);
  f.setValue(kCopyBaseX, util::IntToStr(source->left()));
  f.setValue(kCopyBaseY, util::IntToStr(source->top()));
  f.setValue(kCopyTable, a.table);
  f.setValue(kCopyFieldMap, a.mapping);

  if (Registered(*pageText, a.source)) {
    pages::DeleteScrollBoxControl(*host, *container, page, a.source);
  } else {
    pageText->edit([&](util::TextList& lines) {
      util::AddTaggedLine(lines, a.source + "=" + util::IntToStr(max), kRegisterBegin,
                          kRegisterEnd);
    });
  }

  if (f.value(kCopyUse) == "2") {
    table->first();
    CreateAndWriteInfoToControl(*host, nullptr, {}, true, page);
    RunScript(*host, page, a.perCopy);
    if (max == 0) {
      RunScript(*host, page, a.final);
      return;
    }
    table->next();
  }

  if (a.async == "1" && max >= 1) {
    logic::SuspendForCopy(run);
    guard.dismiss();
    return;
  }
  // The synchronous form; an asynchronous one with nothing to copy ends here as well, so that the
  // script goes on instead of waiting for a confirmation that would never come.
  CopyTarget target = TargetOf(*host, page, *source);
  for (int n = 1; n <= max; ++n) {
    MakeCopy(target, n, {});
    RunScript(*host, page, a.perCopy);
    if (table != nullptr) table->next();
  }
  RunScript(*host, page, a.final);
}

void ContinueCopyControl(pages::PagesHost& host) {
  if (!InCopyMode(host)) return;
  SessionState& s = host.Logic().Session();
  CopyModeGuard guard(s);
  const int n = StrictInt(s.ShareValueData.value(kCopyNumber)) + 1;
  const std::string scripts = s.FrameList.value(kScripts);
  const int page = StrictInt(util::GetItem(scripts, ";", 1));
  const std::string perCopy = util::GetItem(scripts, ";", 2);
  const std::string final = util::GetItem(scripts, ";", 3);
  const int max = StrictInt(s.FrameList.value(kMax));
  const std::string sourceName = s.FrameList.value(kCopyName);
  webui::Control* source = pages::ReturnCreateControl(host.Pages(), sourceName, page);
  if (source == nullptr) throw std::runtime_error(std::string(detail::kNoControl) + sourceName);
  if (n > max) {
    guard.dismiss();
    return;
  }
  const std::string tableName = s.FrameList.value(kCopyTable);
  data::Dataset* table = tableName.empty() ? nullptr : host.MemoryTableDataSet(tableName);
  CopyTarget target = TargetOf(host, page, *source);
  const bool more = n < max;
  // A copy that failed part-way has shown its message; the next ones still come, as they do in
  // the synchronous form, instead of the script waiting for good.
  if (!MakeCopy(target, n, more ? kConfirmEvent : std::string_view()) && more)
    host.Logic().AddJavaScript(pages::EndEventScript(kConfirmEvent));
  RunScript(host, page, perCopy);
  guard.dismiss();
  if (more) {
    if (table != nullptr) table->next();
    return;
  }
  RunScript(host, page, final);
  logic::ResumeAfterCopy(host.Logic());
}

void Cmd_DeleteControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = detail::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string mode = run.Arg(1);
  const std::string names = run.SubstitutedArg(2);
  const int page = run.PageCount();
  webui::Control* container = pages::ReturnScrollBox(host->Pages(), page);
  if (mode == "0") {
    for (const std::string& name : detail::NameList(names)) {
      if (webui::Control* c = detail::FindOnPage(*host, run, name))
        pages::DestroyControlTree(*host, *c);
    }
  } else if (mode == "1" && container != nullptr) {
    pages::DeleteScrollBoxControl(*host, *container, page, names);
  } else if (mode == "2" && container != nullptr) {
    pages::DeleteScrollBoxControl(*host, *container, page, {});
  }
}

void BindCopyCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::CopyControl, &Cmd_CopyControl);
  table.Bind(logic::Command::DeleteControl, &Cmd_DeleteControl);
}

}  // namespace torvan::controls
