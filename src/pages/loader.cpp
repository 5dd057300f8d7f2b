#include "pages/loader.h"

#include <atomic>
#include <random>
#include <system_error>

#include "logic/command_table.h"
#include "logic/continuation.h"
#include "logic/host.h"
#include "logic/run.h"
#include "pages/bars.h"
#include "pages/names.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/log.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::pages {

namespace {

const util::Logger& Log() {
  static const util::Logger log("pages");
  return log;
}

std::string QuotedSql(std::string_view v) { return util::ReplacedText(v, "'", "''"); }

// Writes the cache file under a name of its own and renames it into place: the rename replaces
// the old file in one step, so a reader in another session sees the old or the new text whole.
void WriteCacheFile(const util::TextList& text, const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  std::filesystem::path tmp = file;
  tmp += "." + std::to_string(salt) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  std::error_code ec;
  try {
    std::filesystem::create_directories(file.parent_path(), ec);
    util::SaveScrambledList(text, tmp);
    std::filesystem::rename(tmp, file, ec);
    if (ec) throw std::runtime_error(ec.message());
  } catch (const std::exception& e) {
    std::filesystem::remove(tmp, ec);
    Log().warn("page.cache.write_failed", {{"file", file.string()}, {"error", e.what()}});
  }
}

webui::Control* SlotContainer(PageState& s, int n) { return ReturnScrollBox(s, n); }

std::string PageNameOf(PageState& s, int n) {
  if (n >= 0 && n < kSlotCount) return s.ScrollBoxInfo[static_cast<std::size_t>(n)].PageName;
  if (n == kPublicWindowPage) return s.publicWindow.PageName;
  return {};
}

logic::RResult RunBody(PagesHost& host, PageDefinition& page, webui::Control* container, int n,
                       logic::RunMode mode) {
  return logic::ExecLogicalSQLString(host.Logic(), &page.lines(), static_cast<void*>(container), n,
                                     kBodyName, mode);
}

}  // namespace

// The definition of a page about to be built into slot n. When the read fails, the slot is
// marked empty before the error goes on: it still holds the controls of the page it held
// before, which must not be shown later under the new name.
static std::string ReadIntoSlot(PagesHost& host, int n, std::string_view PageName) {
  try {
    return GetADudiviRevu(host, PageName, kPageTypePage);
  } catch (...) {
    host.Pages().ScrollBoxInfo[static_cast<std::size_t>(n)] = TScrollBoxInfo{};
    throw;
  }
}

bool IsCacheablePageName(std::string_view name) {
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  // A zero byte would cut the file name short.
  return name.find('\0') == std::string_view::npos;
}

std::filesystem::path PageCacheFile(std::string_view SystemPath, std::string_view Pagename,
                                    std::string_view PageType) {
  std::filesystem::path dir = std::filesystem::path(std::string(SystemPath)) / "TEMP";
  if (PageType == kPageTypeFrame) return dir / "Frame.zuvf";
  if (!IsCacheablePageName(Pagename)) return {};
  return dir / (std::string(Pagename) + ".zuvp");
}

std::string PageRecordQuery(std::string_view Pagename, std::string_view PageType) {
  if (PageType == kPageTypeFrame) return "TORVAN_Init_data<p>SZLR<p>SZLX='FRAME_CONFIG'";
  return "TORVAN_DudiviRevu_data<p>PageMx<p>PageName='" + QuotedSql(Pagename) + "'";
}

std::string GetADudiviRevu(const RecordReader& read, std::string_view SystemPath, int VYXMode,
                           std::string_view Pagename, std::string_view PageType) {
  std::filesystem::path file = PageCacheFile(SystemPath, Pagename, PageType);
  std::error_code ec;
  if (!file.empty() && VYXMode == 0 && std::filesystem::exists(file, ec)) {
    try {
      util::TextList cached;
      util::LoadScrambledList(cached, file);
      return cached.text();
    } catch (const std::exception& e) {
      // The file went away or cannot be read: the database still has the page.
      Log().warn("page.cache.read_failed", {{"file", file.string()}, {"error", e.what()}});
    }
  }
  std::string text = read(PageRecordQuery(Pagename, PageType));
  if (!file.empty() && (VYXMode == 0 || VYXMode == 1)) WriteCacheFile(util::TextList(text), file);
  return text;
}

std::string GetADudiviRevu(PagesHost& host, std::string_view Pagename, std::string_view PageType) {
  return GetADudiviRevu([&](std::string_view q) { return host.ReadOneRecord(q); },
                        host.Logic().Session().SystemPath, host.Pages().VYXMode, Pagename, PageType);
}

namespace {

webui::TUniScrollBox& NewSlotBox(webui::Window& mainForm, int n) {
  auto& box = mainForm.create<webui::TUniScrollBox>();
  box.setName("MyScrollBox" + std::to_string(n));
  box.setBorder(false);
  return box;
}

}  // namespace

webui::Control& CreateScrollBoxEx(PagesHost& host, webui::Window& mainForm, int n) {
  auto& box = NewSlotBox(mainForm, n);
  box.setBounds(0, 0, mainForm.width(), mainForm.height());
  box.setAlign(webui::Align::Client);
  box.setVisible(false);
  // The browser keeps the slots it showed for its back button.
  box.setStyleClass("tv-slot");
  if (n >= 0 && n < kSlotCount) host.Pages().OpenScrollBox[static_cast<std::size_t>(n)] = &box;
  return box;
}

void CreateSlotContainers(PagesHost& host, webui::Window& mainForm) {
  PageState& s = host.Pages();
  const webui::Control& first = CreateScrollBoxEx(host, mainForm, kResidentPage);
  s.lateSlots = {&mainForm, first.left(), first.top(), first.width(), first.height()};
}

webui::Control* CreateLateSlot(PageState& s, int n) {
  LateSlots& late = s.lateSlots;
  if (late.window == nullptr || n <= kResidentPage || n >= kSlotCount) return nullptr;
  auto& box = NewSlotBox(*late.window, n);
  // Hidden before it docks, so it keeps the place the slots were given at start-up (a hidden
  // slot never follows the window's size), as though it had been made then.
  box.setVisible(false);
  box.setBounds(late.left, late.top, late.width, late.height);
  box.setAlign(webui::Align::Client);
  box.setStyleClass("tv-slot");
  s.OpenScrollBox[static_cast<std::size_t>(n)] = &box;
  return &box;
}

void CreateBars(PagesHost& host, webui::Window& mainForm) {
  PageState& s = host.Pages();
  constexpr webui::Color kBarGrey = 14935011;

  auto& left = mainForm.create<webui::TUniScrollBox>();
  left.setName("LeftSB");
  left.setAlign(webui::Align::Left);
  left.setWidth(89);
  left.setVisible(false);
  left.setDrawer(true);
  s.LeftSB = &left;

  auto& top = mainForm.create<webui::TUniPanel>();
  top.setName("TopPanel");
  top.setAlign(webui::Align::Top);
  top.setHeight(33);
  top.setBorder(false);
  top.setTextAlign(webui::TextAlign::Left);
  webui::Font f;
  f.color = 0xFFFFFF;
  f.size = 11;  // a text height of 14 pixels
  f.style = webui::kFontBold;
  f.charset = 134;
  top.setFont(f);
  top.setColor(kBarGrey);
  top.setVisible(false);
  // A row of tabs designed for a phone spreads over the whole width of a bar on a wider screen.
  top.setStyleClass("tv-bar");
  s.TopPanel = &top;

  auto& bottom = mainForm.create<webui::TUniPanel>();
  bottom.setName("UniPanel1");
  bottom.setAlign(webui::Align::Bottom);
  bottom.setHeight(43);
  bottom.setBorder(false);
  bottom.setColor(kBarGrey);
  bottom.setVisible(false);
  bottom.setStyleClass("tv-bar");
  s.UniPanel1 = &bottom;
}

std::string TitleScript(std::string_view title) {
  // The title goes into a quoted script string: quotes and backslashes must not end it.
  std::string t = util::ReplacedText(title, "\\", "\\\\");
  util::ReplaceText(t, "'", "\\'", true);
  return "$('title').html('" + t + "');";
}

void CreateMyWebPage(PagesHost& host, std::string_view MyPageCount, webui::Control& OwnerControl,
                     PageDefinition& PageFile, bool IfPreviewLoadPage) {
  PageState& s = host.Pages();
  logic::Host& lh = host.Logic();
  int n = util::StrToIntDef(MyPageCount, -1);
  if (PageFile.empty()) {
    lh.ShowAlert("页面 " + PageNameOf(s, n) + " 不存在");
    return;
  }
  if (!IfPreviewLoadPage) OwnerControl.setVisible(true);
  EnsureSectioned(PageFile);
  logic::SetLogicalVarCh(lh.Session(), PageFile.configValue("LogicalFunctionVarCh"));
  // A page built while copies were still being made is built as designed, not as copies.
  logic::EndCopyMode(lh.Session());
  DeleteScrollBoxControl(host, OwnerControl, -1, {});
  if (!IfPreviewLoadPage) {
    std::string title = PageFile.controlProperty(kBodyName, "Title");
    if (!title.empty()) lh.AddJavaScript(TitleScript(title));
  }
  std::string picture = PageFile.controlProperty(kBodyName, "BackPicture");
  if (!picture.empty()) {
    auto& img = OwnerControl.create<webui::TUniImage>();
    img.setName("MyBackPicture" + std::string(MyPageCount));
    img.setParent(&OwnerControl);
    img.setLeft(0);
    img.setTop(0);
    img.setAlign(webui::Align::Client);
    img.setAutoSize(false);
    img.setStretch(true);
    img.setUrl(lh.Session().SystemUrl + "/UIPicture/" + picture);
  } else if (auto color = util::TryStrToInt(PageFile.controlProperty(kBodyName, "Color"));
             color && *color >= INT32_MIN && *color <= INT32_MAX) {
    OwnerControl.setColor(static_cast<webui::Color>(*color));
  }
  PageContext ctx{host, host.Factories()};
  CreateControlToWindow(ctx, OwnerControl, OwnerControl, PageFile, MyPageCount);
}

namespace {

// Lets the host release what a control holds (a grid's own dataset) before it goes.
void Release(PagesHost& host, webui::Control& c) {
  try {
    host.BeforeDestroyControl(c);
  } catch (...) {
    // A control whose dataset cannot be looked at is destroyed all the same.
  }
}

}  // namespace

void DestroyControlTree(PagesHost& host, webui::Control& control) {
  // The control's child controls (a panel's content) go with it.
  auto releaseTree = [&](auto& self, webui::Control& x) -> void {
    Release(host, x);
    for (std::size_t i = 0; i < x.componentCount(); ++i) Release(host, x.component(i));
    for (webui::Control* child : x.children()) self(self, *child);
  };
  releaseTree(releaseTree, control);
  control.destroy();
}

void DeleteScrollBoxControl(PagesHost& host, webui::Control& ScrollBox, int PageCount,
                            std::string_view CopyControlName) {
  if (CopyControlName.empty()) {
    // Every owned control first (a grid inside a panel goes with the panel, and its dataset must
    // not be left behind), then the destruction, always of the first.
    for (std::size_t i = 0; i < ScrollBox.componentCount(); ++i) Release(host, ScrollBox.component(i));
    while (ScrollBox.componentCount() > 0) ScrollBox.destroyComponent(ScrollBox.component(0));
    return;
  }
  PageState& s = host.Pages();
  for (long long k = 1;; ++k) {
    std::string name(CopyControlName);
    name += kCopySuffix;
    name += std::to_string(k);
    webui::Control* c = ReturnCreateControl(s, name, PageCount);
    if (!c) break;
    DestroyControlTree(host, *c);
  }
}

void ShowOpenScrollBox(PagesHost& host, std::string_view PageName, bool IfExecLogicalInOpenPage,
                       bool IfForceReloadPage) {
  PageState& s = host.Pages();
  // Copies still coming for the page being left (the browser moved on in the middle) must not
  // name and place the controls of the next one.
  logic::EndCopyMode(host.Logic().Session());
  TSearchScrollBoxReturn r = GetScrollBox(s, PageName);
  SetScrollBox(s, r.Number, PageName, 2);
  for (auto* box : s.OpenScrollBox)
    if (box) box->setVisible(false);
  int n = r.Number;
  webui::Control* box = SlotContainer(s, n);
  PageDefinition& list = s.OpenListBox[static_cast<std::size_t>(n)];
  if (!box) throw std::runtime_error("page slot " + std::to_string(n) + " has no container");
  if (r.HaveCreate && !IfForceReloadPage) {
    box->setVisible(true);
    std::string title = list.controlProperty(kBodyName, "Title");
    if (!title.empty()) host.Logic().AddJavaScript(TitleScript(title));
  } else {
    if (!r.HaveCreate) list.setText(ReadIntoSlot(host, n, PageName));
    CreateMyWebPage(host, std::to_string(n), *box, list, false);
  }
  if (!IfExecLogicalInOpenPage) return;
  logic::RResult rr = RunBody(host, list, box, n, logic::kModeOpen);
  if (rr.Id) return;
  std::string name(PageName);
  if (n <= 1)
    host.Logic().ShowAlert("页面: " + name + " 创建时有逻辑错误 " + rr.Info);
  else if (n == 2)
    host.ShowMessageDialog("页面: " + name + " 创建时有逻辑错误 " + rr.Info);
  else
    host.Logic().ShowAlert("页面" + name + "创建时有逻辑错误 " + rr.Info);
}

void ShowSlotPageAgain(PagesHost& host, std::string_view clientId) {
  PageState& s = host.Pages();
  for (int n = 0; n < kSlotCount; ++n) {
    const webui::Control* box = s.OpenScrollBox[static_cast<std::size_t>(n)];
    const TScrollBoxInfo& info = s.ScrollBoxInfo[static_cast<std::size_t>(n)];
    if (box == nullptr || box->jsId() != clientId) continue;
    if (info.IfUse != 0 && !info.PageName.empty()) ShowOpenScrollBox(host, info.PageName, true, false);
    return;
  }
}

void PreviewScrollBox(PagesHost& host, std::string_view PageName, bool IfInitTSRPage) {
  PageState& s = host.Pages();
  TSearchScrollBoxReturn r = IfInitTSRPage ? TSearchScrollBoxReturn{0, false} : GetScrollBox(s, PageName);
  SetScrollBox(s, r.Number, PageName, 1);
  if (r.HaveCreate) return;
  webui::Control* box = SlotContainer(s, r.Number);
  if (!box) throw std::runtime_error("page slot " + std::to_string(r.Number) + " has no container");
  PageDefinition& list = s.OpenListBox[static_cast<std::size_t>(r.Number)];
  list.setText(ReadIntoSlot(host, r.Number, PageName));
  CreateMyWebPage(host, std::to_string(r.Number), *box, list, true);
  if (list.controlProperty(kBodyName, "RefuseExecLogical") != "1") return;
  logic::RResult rr = RunBody(host, list, box, r.Number, logic::kModeClick);
  if (!rr.Id) host.Logic().ShowAlert("页面" + std::string(PageName) + "预加载有逻辑错误 " + rr.Info);
}

PagesHost* PagesOf(logic::Run& run) { return run.host().PagesSide(); }

PagesHost* PagesOrFail(logic::Run& run) {
  PagesHost* host = PagesOf(run);
  if (host == nullptr) run.Fail(logic::NotAvailableMessage("pages"));
  return host;
}

// Command: OpenZUVPage(reload;page;logic)
// Arguments: reload - "1" rebuilds a page that is already built, from the text it was built from
//            page - name of the page (control values substituted); empty: nothing happens
//            logic - "1" runs the page's load logic after opening it
// Effect: shows the page in the main area, in the slot that holds it or in a free or the least
//         recently used slot.
void Cmd_OpenZUVPage(logic::Run& run, std::string_view) {
  PagesHost* host = PagesOf(run);
  if (!host) return run.Fail(logic::NotAvailableMessage("pages"));
  std::string page = run.SubstitutedArg(2);
  if (page.empty()) return;
  ShowOpenScrollBox(*host, page, run.Arg(3) == "1", run.Arg(1) == "1");
}

// Command: OpenComputerZUVPage(mode;width;height;page;caption;logic;closecontrol;colour)
// Arguments: mode - "1" closes the public window, "2" shows it again unchanged, other: open page
//            width, height - window size (500 when not an integer)
//            page - name of the page; empty: nothing happens
//            caption - window caption
//            logic - "1" runs the page's load logic (page number 99999)
//            closecontrol - control whose script runs when the window closes
//            colour - colour of the window's page (white when not an integer)
// Effect: shows a page in the modal public window; the same page name reuses the built page.
void Cmd_OpenComputerZUVPage(logic::Run& run, std::string_view) {
  PagesHost* host = PagesOf(run);
  if (!host) return run.Fail(logic::NotAvailableMessage("pages"));
  PageState& s = host->Pages();
  PublicWindowState& pw = ReadyPublicWindow(s);
  if (!pw.window || !pw.container) return run.Fail(logic::NotAvailableMessage("the public window"));
  std::string mode = run.Arg(1);
  if (mode == "1") {
    // Closing through the window's owner runs its closing step (the close control's script).
    if (pw.close) return pw.close();
    return pw.window->close();
  }
  if (mode == "2") return pw.window->showModal();
  std::string width = run.SubstitutedArg(2), height = run.SubstitutedArg(3);
  std::string page = run.SubstitutedArg(4), caption = run.SubstitutedArg(5);
  std::string logicFlag = run.SubstitutedArg(6), closeControl = run.SubstitutedArg(7);
  std::string colour = run.SubstitutedArg(8);
  if (page.empty()) return;
  pw.window->setWidth(util::StrToIntDef(width, 500));
  pw.window->setHeight(util::StrToIntDef(height, 500));
  pw.window->setCaption(caption);
  pw.container->setColor(util::StrToIntDef(colour, 16777215));
  pw.ExecLogicalPageCount = std::to_string(run.PageCount());
  pw.ExecLogicalControlName = closeControl;
  if (page != pw.PageName) {
    pw.PageName = page;
    s.PublicListBox.setText(GetADudiviRevu(*host, page, kPageTypePage));
    CreateMyWebPage(*host, std::to_string(kPublicWindowPage), *pw.container, s.PublicListBox, false);
  }
  if (logicFlag == "1") {
    logic::RResult rr = RunBody(*host, s.PublicListBox, pw.container, kPublicWindowPage,
                                logic::kModeClick);
    if (!rr.Id) {
      host->Logic().ShowAlert("页面创建时有逻辑错误:" + rr.Info);
      return;
    }
  }
  pw.window->showModal();
}

void BindPageCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::OpenZUVPage, &Cmd_OpenZUVPage);
  table.Bind(logic::Command::OpenComputerZUVPage, &Cmd_OpenComputerZUVPage);
  table.Bind(logic::Command::ExecMenu, &Cmd_ExecMenu);
}

}  // namespace torvan::pages
