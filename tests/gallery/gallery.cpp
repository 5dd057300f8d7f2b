// torvan-gallery: a web UI server whose main window holds one control of every class and a few
// events, so that browser tests can click, type, select, upload and download through it.
//
//   torvan-gallery --listen 127.0.0.1:0 --client-dir DIR --jquery FILE --files DIR [--test]
//                  [--temp DIR] [--timeout MS] [--max-sessions N]
//
// Prints "listening on http://HOST:PORT/" once ready and runs until SIGINT/SIGTERM. With --test,
// GET /x/test-log answers what the server received (one line per event; ?clear=1 empties it).
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "webui/controls.h"
#include "webui/session.h"
#include "webui/web_server.h"
#include "webui/window.h"

namespace {

using namespace torvan::webui;

// Guards gLog; both functions below take it, so appending, reading and emptying do not overlap.
std::mutex gLogMutex;
std::vector<std::string> gLog;

void Log(const std::string& line) {
  std::lock_guard lock(gLogMutex);
  gLog.push_back(line);
}

// Copies the lines and optionally empties the log under one lock. A line logged meanwhile
// therefore lands in this answer or in a later one and is not lost between the copy and the clear.
std::string LogText(bool clear) {
  std::lock_guard lock(gLogMutex);
  std::string out;
  for (const auto& l : gLog) out += l + "\n";
  if (clear) gLog.clear();
  return out;
}

// Creates a control, then names and places it. Owner and parent are separate: the labels on the
// tab sheets are created by the page control but have a sheet as parent. A null parent is passed
// for controls that lie directly in a window.
template <class T>
T& Make(Component& owner, Control* parent, const char* name, int l, int t, int w, int h) {
  T& c = owner.create<T>();
  c.setName(name);
  c.setParent(parent);
  c.setBounds(l, t, w, h);
  return c;
}

// Builds the second window, which stays hidden until btnModal calls showModal. Its handlers report
// into echo, a label of the main window, so the outcome can still be read there once the dialog is
// gone.
void BuildDialog(WebSession& s, TUniLabel& echo) {
  Window& dlg = s.createWindow("MyMessageDlg");
  dlg.setCaption("Gallery dialog");
  dlg.setWidth(320);
  dlg.setHeight(180);
  auto& lbl = Make<TUniLabel>(dlg, nullptr, "lblDlg", 16, 16, 280, 20);
  lbl.setCaption("Type something and close");
  auto& ed = Make<TUniEdit>(dlg, nullptr, "edDlg", 16, 44, 280, 24);
  auto& ok = Make<TUniButton>(dlg, nullptr, "btnDlgClose", 16, 84, 100, 28);
  ok.setCaption("Close");
  // Window::close does not run onClose. A click here logs the click line and leaves "dialog: ..."
  // in the echo label, while closing the window in the browser goes through the handler below.
  ok.on("click", [&dlg, &ed, &echo](EventArgs&) {
    Log("click btnDlgClose text=" + ed.text());
    echo.setCaption("dialog: " + ed.text());
    dlg.close();
  });
  dlg.onClose = [&echo](EventArgs&) {
    Log("close MyMessageDlg");
    echo.setCaption("dialog closed by user");
  };
  dlg.onAjax = [](EventArgs& e) { Log("ajax MyMessageDlg " + e.name); };
}

// Builds the controls of one session, called from the mainShown hook. The handlers hold references
// to the controls they read or change, so those controls must live as long as the handlers can
// run. Control names appear in the log lines, so renaming a control means changing its log text
// too.
void BuildMain(WebSession& s) {
  Window& w = s.mainWindow();
  w.setCaption("TORVAN gallery");
  w.setWidth(1000);
  w.setHeight(900);
  w.setColor(0xFFFFFF);

  auto& title = Make<TUniLabel>(w, nullptr, "lblTitle", 16, 8, 400, 24);
  // The angle brackets have to show up as text; a page that took the caption as markup would lose
  // part of it.
  title.setCaption("TORVAN gallery <not html>");
  title.setFont(Font{"Arial", 14, 0x804000, 1, kFontBold});

  auto& echo = Make<TUniLabel>(w, nullptr, "lblEcho", 440, 8, 500, 24);
  echo.setCaption("ready");
  // The screenSize hook in main looks this label up by its name and replaces the question mark.
  auto& screen = Make<TUniLabel>(w, nullptr, "lblScreen", 440, 34, 300, 20);
  screen.setCaption("screen: ?");

  // Edit + button: the click copies the edit's text into a label.
  auto& ed = Make<TUniEdit>(w, nullptr, "edName", 16, 40, 200, 24);
  ed.setEmptyText("Your name");
  ed.setHint("Type your name");
  auto& hello = Make<TUniLabel>(w, nullptr, "lblHello", 16, 70, 400, 20);
  auto& btn = Make<TUniButton>(w, nullptr, "btnHello", 224, 40, 100, 26);
  btn.setCaption("Say hello");
  btn.on("click", [&ed, &hello](EventArgs&) {
    Log("click btnHello text=" + ed.text());
    hello.setCaption("Hello, " + ed.text());
  });

  auto& enter = Make<TUniEdit>(w, nullptr, "edEnter", 16, 96, 200, 24);
  enter.setEmptyText("Press Enter");
  enter.on("enter", [&enter, &echo](EventArgs&) {
    Log("enter edEnter text=" + enter.text());
    echo.setCaption("enter: " + enter.text());
  });

  auto& pwd = Make<TUniEdit>(w, nullptr, "edPassword", 224, 96, 120, 24);
  pwd.setPassword(true);
  auto& num = Make<TUniNumberEdit>(w, nullptr, "neAmount", 352, 96, 80, 24);
  num.setText("12.5");
  num.on("change", [&num](EventArgs&) { Log("change neAmount text=" + num.text()); });

  auto& memo = Make<TUniMemo>(w, nullptr, "memoNotes", 16, 128, 200, 60);
  memo.setText("line one\nline two");

  auto& combo = Make<TUniComboBox>(w, nullptr, "cbColor", 224, 128, 140, 24);
  // The items come first, so that index 0 below refers to an entry, "Red".
  combo.setItems({"Red", "Green", "Blue"});
  combo.setEditable(false);
  combo.setItemIndex(0);
  combo.on("select", [&combo, &echo](EventArgs&) {
    Log("select cbColor itemIndex=" + std::to_string(combo.itemIndex()) + " text=" + combo.text());
    echo.setCaption("combo: " + combo.text());
  });

  auto& list = Make<TUniListBox>(w, nullptr, "lbFruit", 16, 196, 200, 80);
  list.setItems({"Apple", "Banana", "Cherry"});
  list.on("click", [&list, &echo](EventArgs&) {
    const int i = list.itemIndex();
    // A negative index or one past the end gives an empty item instead of reading outside the
    // list; index 1 logs "Banana".
    const std::string item =
        i >= 0 && i < static_cast<int>(list.items().size()) ? list.items()[static_cast<std::size_t>(i)] : "";
    Log("click lbFruit itemIndex=" + std::to_string(i) + " item=" + item);
    echo.setCaption("list: " + item);
  });

  auto& chk = Make<TUniCheckBox>(w, nullptr, "chkAgree", 224, 160, 140, 20);
  chk.setCaption("I agree");
  chk.on("click", [&chk, &echo](EventArgs&) {
    Log(std::string("click chkAgree checked=") + (chk.checked() ? "true" : "false"));
    echo.setCaption(std::string("checked: ") + (chk.checked() ? "true" : "false"));
  });

  auto& group = Make<TUniGroupBox>(w, nullptr, "gbChoice", 224, 186, 160, 90);
  group.setCaption("Choice");
  auto& ra = Make<TUniRadioButton>(w, &group, "rbA", 8, 20, 120, 20);
  ra.setCaption("Option A");
  ra.setGroup("g1");
  // Option A starts checked and both buttons share the group "g1", so a click on Option B, the one
  // with a handler, has a selection to take over.
  ra.setChecked(true);
  auto& rb = Make<TUniRadioButton>(w, &group, "rbB", 8, 44, 120, 20);
  rb.setCaption("Option B");
  rb.setGroup("g1");
  rb.on("click", [&rb](EventArgs&) {
    Log(std::string("click rbB checked=") + (rb.checked() ? "true" : "false"));
  });

  auto& date = Make<TUniDateTimePicker>(w, nullptr, "dtDate", 392, 128, 140, 24);
  date.setKind(TUniDateTimePicker::Kind::Date);
  date.setDate("2024-05-17");
  auto& time = Make<TUniDateTimePicker>(w, nullptr, "dtTime", 392, 156, 140, 24);
  time.setKind(TUniDateTimePicker::Kind::Time);
  time.setTime("08:30:00");

  auto& prog = Make<TUniProgressBar>(w, nullptr, "pbProgress", 392, 186, 140, 20);
  prog.setMax(100);
  prog.setPosition(40);
  prog.setText("40%");

  auto& speed = Make<TUniSpeedButton>(w, nullptr, "sbBold", 392, 212, 80, 26);
  speed.setCaption("Bold");
  speed.on("click", [&speed](EventArgs&) {
    Log(std::string("click sbBold down=") + (speed.down() ? "true" : "false"));
  });

  auto& panel = Make<TUniPanel>(w, nullptr, "pnlBox", 16, 284, 200, 60);
  panel.setCaption("A panel");
  panel.setColor(0xE0F0FF);
  auto& simple = Make<TUniSimplePanel>(w, nullptr, "spBox", 224, 284, 160, 60);
  simple.setColor(0xD0FFD0);
  auto& inner = Make<TUniLabel>(w, &simple, "lblInner", 8, 8, 140, 20);
  inner.setCaption("inside simple panel");
  auto& scroll = Make<TUniScrollBox>(w, nullptr, "sbxScroll", 392, 244, 140, 100);
  for (int i = 0; i < 8; ++i) {
    // Lines are 24 apart: the first starts at 4, the last at 4 + 7 * 24 = 172 and ends at 192.
    // That is well beyond the box height of 100, so there is something to scroll.
    auto& l = Make<TUniLabel>(w, &scroll, ("lblScroll" + std::to_string(i)).c_str(), 4, 4 + i * 24, 120, 20);
    l.setCaption("scroll line " + std::to_string(i + 1));
  }

  auto& img = Make<TUniImage>(w, nullptr, "imgLogo", 540, 60, 64, 64);
  // main writes this file into the public files folder before the server starts, unless it is
  // already there.
  img.setUrl(s.filesUrl() + "gallery-logo.svg");
  img.setStretch(true);
  img.on("click", [](EventArgs&) { Log("click imgLogo"); });

  // Grid with paging, check boxes and a row click.
  auto& grid = Make<TUniDBGrid>(w, nullptr, "grdPeople", 16, 352, 516, 200);
  grid.setColumns({{"name", "Name", 160, TextAlign::Left, true},
                   {"age", "Age", 60, TextAlign::Right, true},
                   {"city", "City", 160, TextAlign::Center, true}});
  static const char* kCities[] = {"Berlin", "Paris", "Rome", "Madrid"};
  // Twelve rows, from "Person 1", 20, "Berlin" to "Person 12", 31, "Madrid", with the cities
  // repeating after four. A page size of 5 splits them into pages of 5, 5 and 2 rows.
  std::vector<TUniDBGrid::Row> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back({"Person " + std::to_string(i + 1), std::to_string(20 + i), kCities[i % 4]});
  grid.setRows(std::move(rows));
  grid.setPageSize(5);
  grid.setCheckboxes(true);
  grid.on("rowclick", [&grid, &echo](EventArgs& e) {
    // std::stoi throws on empty text, so an empty row parameter becomes -1, which fails the range
    // check and gives an empty name. Row 3 gives "Person 4", as the index starts at 0.
    const int r = std::stoi(e.params.value("row").empty() ? "-1" : e.params.value("row"));
    const std::string name = r >= 0 && r < static_cast<int>(grid.rows().size())
                                 ? grid.rows()[static_cast<std::size_t>(r)][0] : "";
    // Logs the row the browser sent next to the selection the grid holds, so a test can see
    // whether the two agree.
    Log("rowclick grdPeople row=" + std::to_string(r) + " selRow=" + std::to_string(grid.selRow()) +
        " name=" + name);
    echo.setCaption("row: " + name);
  });
  grid.on("pagechange", [&grid](EventArgs& e) {
    // Here too the browser's parameter and the control's own page are logged side by side.
    Log("pagechange grdPeople page=" + e.params.value("page") + " value=" + std::to_string(grid.page()));
  });

  // Page control with two tab sheets.
  auto& pc = Make<TUniPageControl>(w, nullptr, "pcTabs", 540, 140, 300, 140);
  // Sheets do not go through Make: the page control creates them and setPageControl attaches them,
  // with no bounds given. Their labels below then use the sheet as parent.
  auto& t1 = pc.create<TUniTabSheet>();
  t1.setName("tsOne");
  t1.setCaption("First");
  t1.setPageControl(pc);
  auto& t2 = pc.create<TUniTabSheet>();
  t2.setName("tsTwo");
  t2.setCaption("Second");
  t2.setPageControl(pc);
  Make<TUniLabel>(pc, &t1, "lblTab1", 8, 8, 200, 20).setCaption("content of the first tab");
  Make<TUniLabel>(pc, &t2, "lblTab2", 8, 8, 200, 20).setCaption("content of the second tab");
  pc.on("tabchange", [&pc](EventArgs& e) {
    Log("tabchange pcTabs page=" + e.params.value("page") + " active=" + std::to_string(pc.activePageIndex()));
  });

  auto& uf = Make<TUniURLFrame>(w, nullptr, "ufFrame", 540, 290, 140, 80);
  uf.setHtml("<p>url frame text</p>");
  auto& hf = Make<TUniHTMLFrame>(w, nullptr, "hfHtml", 690, 290, 150, 80);
  hf.setHtml("<p id=\"hfPara\">Hello <b>HTML</b></p>");
  auto& pdf = Make<TUniPDFFrame>(w, nullptr, "pdfDoc", 540, 380, 300, 60);
  pdf.setVisible(false);

  // A browser-side timer that ticks once.
  auto& timer = Make<TUniTimer>(w, nullptr, "tmrOnce", 0, 0, 0, 0);
  timer.setInterval(300);
  timer.setRunOnce(true);
  auto& timerLbl = Make<TUniLabel>(w, nullptr, "lblTimer", 760, 34, 200, 20);
  timerLbl.setCaption("timer: waiting");
  // The caption goes from "waiting" to "ticked", which gives a test a visible change to wait for.
  // A second log line would reveal a timer that ran more than once.
  timer.on("timer", [&timerLbl](EventArgs&) {
    Log("timer tmrOnce");
    timerLbl.setCaption("timer: ticked");
  });

  auto& up = Make<TUniFileUpload>(w, nullptr, "fuFile", 16, 560, 260, 28);
  up.setCaption("Choose a file");
  up.setMaxSize(64 * 1024);
  up.onCompleted = [&echo](WebSession&, const std::string& path, const std::string& name) {
    std::error_code ec;
    // The error_code overload does not throw; on failure it returns the largest value of its type,
    // and that number would appear in the log.
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // The buffer starts with 16 zero bytes. Cutting it to what was read keeps them out of the log:
    // a 5-byte file gives a head of 5 characters, an unreadable one an empty head.
    head.resize(static_cast<std::size_t>(in.gcount()));
    Log("upload fuFile name=" + name + " size=" + std::to_string(size) + " head=" + head);
    echo.setCaption("uploaded: " + name + " (" + std::to_string(size) + " bytes)");
  };

  // A row of buttons for the session-level operations.
  int x = 16;
  // Adds the next button of the row and returns it for further settings. x is captured by
  // reference and moves on by 118, the width of 110 plus a gap of 8, so the buttons start at 16,
  // 134, 252 and so on. The eighth ends at 952, inside the window width of 1000.
  auto button = [&](const char* name, const char* caption, EventHandler fn) -> TUniButton& {
    auto& b = Make<TUniButton>(w, nullptr, name, x, 600, 110, 28);
    b.setCaption(caption);
    b.on("click", std::move(fn));
    x += 118;
    return b;
  };
  button("btnDownload", "Download", [](EventArgs& e) {
    Log("click btnDownload");
    // The file name has a space and characters outside ASCII, so the download also exercises how
    // names are encoded for the browser.
    e.session.sendBytes("hello download\n", "hello 世界.txt");
  });
  button("btnAjax", "Ajax", [](EventArgs& e) {
    Log("click btnAjax");
    // The script makes the browser send MyAjax back to the main window, where w.onAjax below logs
    // it. One click thus covers a round trip from server to browser and back.
    e.session.addJavaScript("ajaxRequest(MainForm.window,'MyAjax',['a=1','b=x y']);");
  });
  button("btnModal", "Dialog", [](EventArgs& e) {
    Log("click btnModal");
    // The result is used without a null check, which relies on BuildDialog having created the
    // window under exactly this name. BuildMain does so before it returns.
    e.session.findWindowByJsName("MyMessageDlg")->showModal();
  });
  button("btnAlert", "Alert", [](EventArgs& e) {
    Log("click btnAlert");
    e.session.showAlert("Hello from the server", "Gallery");
  });
  auto& slow = button("btnSlow", "Slow (mask)", [&echo](EventArgs&) {
    Log("click btnSlow");
    // Holds the handler for 600 ms, so that the screen mask set on this button below stays up long
    // enough to be observed.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    echo.setCaption("slow done");
  });
  slow.setMask(ScreenMask{true, "正在加载数据，请稍候...", true, false});
  button("btnCookie", "Cookie", [&echo](EventArgs& e) {
    const auto c = e.session.cookie("gallery");
    Log("click btnCookie cookie=" + c.value_or("<none>"));
    echo.setCaption("cookie: " + c.value_or("<none>"));
    e.session.setCookie("gallery", "yes 1", "/", "");
  });
  button("btnTheme", "Theme", [](EventArgs& e) {
    // Switches between two themes; any current theme other than uni_win10 leads to uni_win10.
    const std::string next = e.session.theme() == "uni_win10" ? "uni_dark" : "uni_win10";
    Log("click btnTheme theme=" + next);
    e.session.setTheme(next);
  });
  button("btnEnd", "End session", [](EventArgs& e) {
    Log("click btnEnd");
    e.session.terminate("系统安全退出,谢谢使用");
  });

  // A client event line and a button that is changed by the server.
  auto& js = Make<TUniButton>(w, nullptr, "btnClientJs", 16, 640, 140, 28);
  js.setCaption("Client JS");
  // This handler runs in the browser. No server handler is attached to the button, so the click
  // shows in the document title and not in the log.
  js.addClientEvent("click=function(sender){document.title='clicked client js';}");
  auto& toggle = Make<TUniButton>(w, nullptr, "btnToggle", 164, 640, 140, 28);
  toggle.setCaption("Hide panel");
  toggle.on("click", [&panel, &toggle](EventArgs&) {
    // The visibility is flipped first; the caption and the log line then read the new state. From
    // a visible panel, a click gives the caption "Show panel" and logs "panel=hidden".
    panel.setVisible(!panel.visible());
    toggle.setCaption(panel.visible() ? "Hide panel" : "Show panel");
    Log(std::string("click btnToggle panel=") + (panel.visible() ? "visible" : "hidden"));
  });
  // The width of 968 leaves 16 on both sides of the 1000 wide window. The window got its width
  // before this panel existed, so that call did not resize it; a later setWidth passes through
  // ResizeChildren and can.
  auto& anchored = Make<TUniPanel>(w, nullptr, "pnlAnchored", 16, 680, 968, 30);
  anchored.setCaption("anchored left+right");
  anchored.setAnchors(kAnchorLeft | kAnchorTop | kAnchorRight);

  w.onAjax = [&echo](EventArgs& e) {
    std::string ps;
    // Joins the parameters with commas and puts none before the first: "a=1" and "b=x y" become
    // "a=1,b=x y".
    for (const auto& p : e.params) ps += (ps.empty() ? "" : ",") + p;
    Log("ajax " + e.name + " " + ps);
    echo.setCaption("ajax: " + e.name + " " + ps);
  };
  BuildDialog(s, echo);
}

// Command line settings with their defaults. Port 0 lets the system pick a free port. main
// replaces an empty files or temp path with one under the system's temporary directory, but passes
// clientDir and jquery on as they are.
struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string clientDir, jquery, files, temp;
  bool test = false;
  std::int64_t timeoutMs = 600000;
  std::size_t maxSessions = 1000;
};

// Reads the arguments from left to right, so a repeated option keeps its last value. An unknown
// argument or a missing value ends the process with status 2.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Returns the argument after the current one and advances the loop's own i, so the loop does
    // not take the value for an option.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value after " << a << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--listen") {
      std::string v = next();
      auto colon = v.rfind(':');
      o.host = v.substr(0, colon);
      o.port = colon == std::string::npos ? 0 : std::stoi(v.substr(colon + 1));
    } else if (a == "--client-dir") {
      o.clientDir = next();
    } else if (a == "--jquery") {
      o.jquery = next();
    } else if (a == "--files") {
      o.files = next();
    } else if (a == "--temp") {
      o.temp = next();
    } else if (a == "--timeout") {
      o.timeoutMs = std::stoll(next());
    } else if (a == "--max-sessions") {
      o.maxSessions = static_cast<std::size_t>(std::stoul(next()));
    } else if (a == "--test") {
      o.test = true;
    } else {
      std::cerr << "unknown argument " << a << "\n";
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  // The signals must be blocked before the server starts its threads. In a thread that left them
  // open, their default action would end the process before sigwait and stop() had their turn.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every thread inherits it; main waits below

  ServerConfig cfg;
  cfg.bindAddress = o.host;
  cfg.port = static_cast<std::uint16_t>(o.port);
  cfg.clientDir = o.clientDir;
  cfg.jqueryFile = o.jquery;
  cfg.filesPath = o.files.empty() ? std::filesystem::temp_directory_path().string() : o.files;
  cfg.tempPath = o.temp.empty() ? (std::filesystem::temp_directory_path() / "torvan-gallery").string() : o.temp;
  cfg.title = "TORVAN gallery";
  cfg.sessionTimeoutMs = o.timeoutMs;
  cfg.maxSessions = o.maxSessions;

  // A small picture for the image control.
  std::error_code ec;
  const auto logo = std::filesystem::path(cfg.filesPath) / "gallery-logo.svg";
  // An existing picture is kept. The temporary stream closes at the end of its statement, so the
  // file is complete before the server can serve it.
  if (!std::filesystem::exists(logo, ec)) {
    std::ofstream(logo) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                           "<rect width=\"64\" height=\"64\" fill=\"#0078d7\"/>"
                           "<circle cx=\"32\" cy=\"32\" r=\"20\" fill=\"#ffffff\"/></svg>\n";
  }

  Hooks hooks;
  // The log line comes after BuildMain, so a test that sees "shown" knows the controls have been
  // created. The joined URL parameters are cut at 200 characters to bound the line.
  hooks.mainShown = [](WebSession& s) {
    s.setPageScript("function galleryGlobal(){return 'page script ok';}");
    BuildMain(s);
    Log("shown " + s.urlParams().joined("&").substr(0, 200));
  };
  hooks.screenSize = [](WebSession& s, int w, int h) {
    Log("screen " + std::to_string(w) + "x" + std::to_string(h));
    // A missing label or one of another class makes the cast give null; the size is then logged
    // without being shown.
    if (auto* l = dynamic_cast<TUniLabel*>(s.mainWindow().findComponent("lblScreen")))
      l->setCaption("screen: " + std::to_string(w) + "x" + std::to_string(h));
  };
  hooks.firstScreenSize = [](WebSession&, int w, int h) {
    Log("first screen " + std::to_string(w) + "x" + std::to_string(h));
  };
  // The log gets the first 8 characters of the session id, enough to tell sessions apart in a test
  // without writing out the whole id.
  hooks.sessionEnded = [](WebSession& s) { Log("ended " + s.id().substr(0, 8)); };
  // Without --test no command hook is set, and the log cannot be fetched over HTTP. With it,
  // nullopt for other paths lets those requests go on to the normal routing.
  if (o.test) {
    hooks.httpCommand = [](const HttpRequestInfo& r) -> std::optional<std::string> {
      if (r.path == "/x/test-log") return LogText(r.params.value("clear") == "1");
      return std::nullopt;
    };
  }

  WebServer server(cfg, hooks);
  try {
    server.start();
  } catch (const std::exception& e) {
    std::cerr << "cannot start: " << e.what() << "\n";
    return 1;
  }
  // Prints server.port() and not o.port, which may be 0. std::endl flushes, so a test reading
  // through a pipe gets the line at once.
  std::cout << "listening on http://" << o.host << ":" << server.port() << "/" << std::endl;
  int sig = 0;
  // Blocks until SIGINT or SIGTERM arrives; stop() then finishes running handlers and ends the
  // sessions before the process returns.
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
