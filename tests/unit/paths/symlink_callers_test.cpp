// Every caller that resolves a path from scripts, designs or the browser refuses a link inside the
// application folder that leads out of it, and still reaches the same file through a real folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "controls/commands/html_report.h"
#include "controls/values.h"
#include "data/commands/support.h"
#include "dialogs/message_dialog.h"
#include "dialogs/session_dialogs.h"
#include "unit/uicommands/ui_fixture.h"
#include "unit/webui/web_server_fixture.h"
#include "util/codec.h"
#include "util/text_list.h"
#include "webui/controls.h"
#include "webui/web_server.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;
using controls::testing::ReadFile;
using controls::testing::UiFixture;
using controls::testing::WriteFile;

// What a caller let through for the folder `sub` ("IN" a real folder, "OUT" a link out of the
// application folder); empty when it refused.
using Call = std::function<std::string(UiFixture&, const std::string& sub)>;

struct Caller {
  const char* what;
  const char* folder;  // where the caller looks, inside the application folder
  const char* file;    // the file it is asked for inside `folder`/`sub`
  Call call;
};

std::string Guarded(const std::function<std::string()>& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return {};
  }
}

std::string PublicFileOverHttp(UiFixture& f, const std::string& sub) {
  webui::ServerConfig config;
  config.bindAddress = "127.0.0.1";
  config.port = 0;
  config.root = f.dir.string();
  config.filesPath = (f.dir / "files").string();
  webui::WebServer server(config, webui::Hooks{});
  server.start();
  webui::testing::Client client(server.port());
  auto res = client.get("/files/SRC/" + sub + "/P.PNG");
  return res.result() == boost::beast::http::status::ok ? res.body() : std::string();
}

std::string PictureValue(UiFixture& f, const std::string& sub) {
  f.Build({{"Photo", 2, {}}});
  controls::SetMyCreateControlValue(f.host, "\\TEMP\\" + sub + "\\P.JPG", *f.Find("Photo"));
  const std::string& url = f.As<webui::TUniImage>("Photo").url();
  return util::Base64DecodeByteText(url.substr(url.find(',') + 1));
}

std::string SpeedButtonValue(UiFixture& f, const std::string& sub) {
  WriteFile(f.dir / "UIPicture" / "G.BMP", "glyph");
  f.Build({{"S", 9, {"ButtonStyle=1", "ButtonPicture=G.BMP"}}});
  auto& button = f.As<webui::TUniSpeedButton>("S");
  button.setIcon({});
  controls::SetMyCreateControlValue(f.host, sub + "\\P.BMP", button);
  return button.icon();
}

std::string GlyphAtCreation(UiFixture& f, const std::string& sub) {
  f.Build({{"S", 9, {"ButtonStyle=1", "ButtonPicture=" + sub + "/P.BMP"}}});
  return f.As<webui::TUniSpeedButton>("S").icon();
}

std::string ReportTemplate(UiFixture& f, const std::string& sub) {
  util::TextList out;
  controls::Call_HTMLReport(f.host, out, sub + "/R.HTML", "");
  return out.text().starts_with("Not Find File") ? std::string() : out.text();
}

std::string ListViewTemplate(UiFixture& f, const std::string& sub) {
  f.Build({{"LV", 24, {}}});
  if (!f.Run({"InsertToListView(LV;99;;" + sub + "/T.HTML;;1;1)"}).Id) return {};
  return f.host.javaScript.empty() ? std::string() : f.host.javaScript.back();
}

std::string RecordFormPicture(UiFixture& f, const std::string& sub) {
  return datacmds::detail::TakeFileBytes(f.host, "\\TEMP\\" + sub + "\\P.JPG");
}

std::string ShareListFile(UiFixture& f, const std::string& sub) {
  f.Run({"UseShareList(0;t;" + sub + "/S.TXT;4)"});
  return f.host.session.ShareValueData.value("t");
}

std::string MessageDialogPage(UiFixture& f, const std::string& sub) {
  dialogs::SessionDialogs dialogs(f.host.env.session(), f.host.session, &f.host);
  dialogs::TMyMessageDlg& d = dialogs.MessageDlg();
  d.MyMessageDlgShow("", sub + "/D.HTML", "", "", 1, 0);
  return d.htmlFrame().visible() ? d.htmlFrame().html() : std::string();
}

// A writer: the list lands in the folder the script names, or nowhere.
std::string SavedListBox(UiFixture& f, const std::string& sub) {
  f.Build({{"LB", 12, {}}});
  f.As<webui::TUniListBox>("LB").setItems({"listed"});
  if (!f.Run({"SaveListBox(LB;\\UIPicture\\" + sub + ";L;)"}).Id) return {};
  return ReadFile(f.dir / "UIPicture" / sub / "L.txt");
}

const Caller kCallers[] = {
    {"public files over HTTP", "files/SRC", "P.PNG", PublicFileOverHttp},
    {"picture value of an image", "TEMP", "P.JPG", PictureValue},
    {"picture value of a speed button", "UIPicture", "P.BMP", SpeedButtonValue},
    {"speed button glyph", "UIPicture", "P.BMP", GlyphAtCreation},
    {"HTML report template", "Report", "R.HTML", ReportTemplate},
    {"list view template, public folder", "files/AllUserPath", "T.HTML", ListViewTemplate},
    {"list view template, picture folder", "UIPicture", "T.HTML", ListViewTemplate},
    {"record form picture", "TEMP", "P.JPG", RecordFormPicture},
    {"UseShareList file", "UIPicture", "S.TXT", ShareListFile},
    {"message dialog page", "UIPicture", "D.HTML", MessageDialogPage},
    {"SaveListBox", "UIPicture", "SEED.TXT", SavedListBox},
};

using Files = std::map<std::string, std::string>;

// Every file below `dir` with its bytes.
Files Contents(const fs::path& dir) {
  Files out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  return out;
}

// One fresh application folder per call: `folder`/IN holds the file, `folder`/OUT links to a
// folder beside the application folder that holds a file of the same name; `outsideAfter` is
// what that folder holds after the call.
std::string Reach(const Caller& c, const std::string& sub, Files& outsideAfter) {
  UiFixture f;
  const fs::path outside = f.dir.string() + "-outside";
  fs::create_directories(outside);
  WriteFile(outside / c.file, "SECRET");
  const fs::path folder = f.dir / c.folder;
  fs::create_directories(folder / "IN");
  WriteFile(folder / "IN" / c.file, "INSIDE");
  fs::create_directory_symlink(outside, folder / "OUT");
  const std::string got = Guarded([&] { return c.call(f, sub); });
  outsideAfter = Contents(outside);
  fs::remove_all(outside);
  return got;
}

TEST(SymlinkCallers, LinksOutOfTheApplicationFolderAreRefused) {
  for (const auto& c : kCallers) {
    Files outside;
    EXPECT_FALSE(Reach(c, "IN", outside).empty()) << c.what << ": the real folder is not reached";
    EXPECT_EQ(Reach(c, "OUT", outside), "") << c.what << ": a link out was followed";
    EXPECT_EQ(outside, (Files{{c.file, "SECRET"}}))
        << c.what << ": the folder outside was changed";
  }
}

}  // namespace
}  // namespace torvan
