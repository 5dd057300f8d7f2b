// Session start-up against a real directory and data server: the progress through the steps,
// the application-information cache and every failure message.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "integration/runtime_stack.h"
#include "server/app_info.h"
#include "server/cache_pass_phrase.h"
#include "util/codec.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {
namespace fs = std::filesystem;

// The pass phrase every server used to share.
constexpr const char* kOldBuiltInPass = "TorvanCacheKey1";

// A start page open to outside callers, with one label and a load script.
std::string Page(const std::string& body, const std::string& script = {}) {
  // `body` and `script` both land in the Control_Body section with nothing put between them, so
  // each line passed in must bring its own \r\n. Whether outside callers may open the page depends
  // on OutSideOpenPage=1 in `body`.
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nLabel1=Control\r\n"
         "</Controls>\r\n<Control_Body>\r\n" + body + script +
         "</Control_Body>\r\n<Control_Label1>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>欢迎使用\r\n"
         "</Control_Label1>\r\n";
}

// SetUp prepares only the data server. Each test writes its directory entries and starts the
// directory and then the runtime itself, in that order, because StartRuntime builds the
// DirectoryUrl from the directory's port.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSystemTables(data_, "AppTheme=uni_dark\r\n");
    StorePage(data_, "MainPage", Page("OutSideOpenPage=1\r\nTitle=首页\r\n"));
  }
  void StartDirectory(const std::string& entries) {
    WriteFile(dir_.path() / "apps.ini", entries);
    // A second call starts a new process with its own port, so a runtime already running must be
    // started again to find it.
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
  }
  // "nosuch" is installed on the server but unknown to the directory.
  void StartRuntime(const std::string& extra = {}) {
    // When no directory was started, the URL points to port 1, which gives the "directory down"
    // case its failing connection. `extra` is appended to the settings as it is, so its lines need
    // their own \r\n.
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_ ? directory_->port : 1) +
                  "\r\nServiceTel=400-100-2000\r\n" + extra,
        std::vector<std::string>{"demo", "nosuch"});
  }
  // The pass phrase the runtime generated for its caches.
  std::string CachePass() {
    // Call this only after StartRuntime: with no key file the read fails and the result is an
    // empty string.
    std::ifstream in(dir_.path() / server::kCachePassPhraseFile);
    std::string key;
    in >> key;
    return key;
  }
  // Takes a session through the whole start-up. A test that must act between two steps creates its
  // BrowserSession itself and limits follow().
  BrowserSession Open(const std::string& query) {
    BrowserSession s(runtime_->port, query);
    s.reportScreen(390, 844);
    s.follow();
    return s;
  }
  fs::path CacheFile(const std::string& app) {
    return dir_.path() / "files" / "SRC" / app / "VYX_APP_Info.txt";
  }
  // Compares whole texts, so a step must be given exactly as shown, dots included.
  static bool Reached(const BrowserSession& s, const std::string& text) {
    auto t = s.texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Needs both the end of the session and the message on its end page; an alert in a session that
  // lives on does not count.
  static bool EndedWith(const BrowserSession& s, const std::string& message) {
    return s.ended() && s.endHtml().find(message) != std::string::npos;
  }

  // Members are destroyed in reverse order: the runtime stops first, then the directory and the
  // data server, and the folder they use goes last.
  TempDir dir_;
  DataServerProcess data_;
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
};

TEST_F(StartupTest, ConnectsThroughTheDirectoryAndCachesTheInformation) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  BrowserSession s = Open("HYDWID=demo");
  EXPECT_FALSE(s.ended()) << s.endHtml();
  EXPECT_TRUE(Reached(s, "Connect VYX Server..."));
  EXPECT_TRUE(Reached(s, "Connect User DataBase Server..."));
  EXPECT_TRUE(Reached(s, "Initialize Application..."));
  EXPECT_TRUE(Reached(s, "Load Application MainPage..."));
  auto cache = server::LoadAppInfoCache(CacheFile("demo"), CachePass());
  EXPECT_EQ(cache.value("UseCatcheData"), "1");
  EXPECT_EQ(cache.value("VYX_APP_Info").substr(0, 6), "VYX_OK");
}

TEST_F(StartupTest, DefaultApplicationWhenTheAddressNamesNone) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime("DEFAULT_HYDWID=demo\r\n");
  BrowserSession s = Open("PageName=");
  EXPECT_TRUE(Reached(s, "Initialize Application...")) << s.endHtml();
  // Such a session runs the default application, so it starts with that application's theme.
  BrowserSession second(runtime_->port, "PageName=");
  EXPECT_EQ(second.theme(), "uni_dark");
}

TEST_F(StartupTest, CachedInformationSkipsTheDirectoryAndIsDroppedWhenTheServerMoved) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  ASSERT_TRUE(Reached(Open("HYDWID=demo"), "Initialize Application..."));

  directory_.reset();  // the directory is gone: only the cache can help
  BrowserSession cached = Open("HYDWID=demo");
  EXPECT_TRUE(Reached(cached, "Initialize Application...")) << cached.endHtml();

  // The data server moves to another port; the directory knows, the cache does not.
  DataServerProcess moved;
  // Ends the old server, so the port kept in the cache no longer answers.
  data_.process.reset();
  StartDirectory(DirectoryEntry("demo", moved.port));
  // The new runtime gets the new directory's URL but works in the same dir_, so it finds the cache
  // written before. No tables are created on `moved`, which is why the test looks no further than
  // the initialize step.
  StartRuntime();
  BrowserSession again = Open("HYDWID=demo");
  EXPECT_TRUE(Reached(again, "Initialize Application...")) << again.endHtml();
  auto t = again.texts();
  // The step shows twice: once for the attempt with the cached address, and again when the
  // directory is asked after that attempt failed.
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("Connect VYX Server...")), 2);
  auto cache = server::LoadAppInfoCache(CacheFile("demo"), CachePass());
  // The <p> marks on both sides make the whole field match: port 1433 would not be found inside
  // 14330.
  EXPECT_NE(cache.value("VYX_APP_Info").find("<p>" + std::to_string(moved.port) + "<p>"),
            std::string::npos);
}

struct FailureCase {
  const char* name;
  const char* query;
  const char* message;
  // GoogleTest finds this through the argument's type and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFailures : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailures, EndTheSessionWithTheirMessage) {
  const auto& c = GetParam();
  // A std::string makes the comparisons below compare text; == on two const char* would compare
  // addresses.
  std::string name = c.name;
  if (name == "directory down") {
    StartRuntime();
  } else if (name == "data server down") {
    // The directory answers as usual but names port 1 for the data server, so only the second
    // connection fails.
    StartDirectory(DirectoryEntry("demo", 1));
    StartRuntime();
  } else {
    StartDirectory(DirectoryEntry("demo", data_.port));
    StartRuntime();
  }
  BrowserSession s = Open(c.query);
  EXPECT_TRUE(EndedWith(s, c.message)) << name << ": " << s.endHtml();
}

// The names "directory down" and "data server down" select the setup in the test body, so renaming
// either one here alone would run it with all servers up. The other cases differ only in their
// query; ..%2Fetc decodes to ../etc and must end like a missing id.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailures,
    ::testing::Values(
        FailureCase{"no application", "x=1", "非法的用户ID！HYDWID 为空系统终止"},
        FailureCase{"unsafe application id", "HYDWID=..%2Fetc", "非法的用户ID！HYDWID 为空系统终止"},
        FailureCase{"unknown application", "HYDWID=nosuch", "读取应用数据出错，系统自动终止, 请重新进入系统"},
        FailureCase{"directory down", "HYDWID=demo", "连接 VYX 数据服务器失败，请重新进入"},
        FailureCase{"data server down", "HYDWID=demo",
                    "连接应用数据库服务器失败，系统自动终止，请联系 VYX 服务商 400-100-2000"}),
    [](const auto& testCase) {
      // GoogleTest does not accept spaces in test names, so "no application" becomes
      // "no_application".
      std::string n = testCase.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

// The label of the start page was created with its caption.
bool HasCaption(const BrowserSession& s, const std::string& caption) {
  // Searches the whole history, so a caption that was replaced later still counts.
  for (const auto& op : s.history())
    if ((op["op"] == "create" || op["op"] == "set") && op["p"].value("caption", "") == caption)
      return true;
  return false;
}

TEST_F(StartupTest, OpensTheStartPageAndRegistersTheTheme) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  BrowserSession first = Open("HYDWID=demo");
  ASSERT_FALSE(first.ended()) << first.endHtml();
  EXPECT_TRUE(HasCaption(first, "欢迎使用"));
  // The frame's theme applies to sessions created after it was registered.
  BrowserSession second(runtime_->port, "HYDWID=demo");
  EXPECT_EQ(second.theme(), "uni_dark");
  // An id no session has opened still gets uni_win10, so the theme is registered for one
  // application and not for the whole runtime.
  BrowserSession other(runtime_->port, "HYDWID=other");
  EXPECT_EQ(other.theme(), "uni_win10");
}

TEST_F(StartupTest, PagesThatAreNotOpenOrFailTheirLoadLogicEndTheSession) {
  // Lacks OutSideOpenPage=1. It must end with the same wording as the page "Missing", which is not
  // stored at all.
  StorePage(data_, "Closed", Page("Title=x\r\n"));
  // May be opened from outside, so the session gets as far as the load script and fails there.
  StorePage(data_, "Broken", Page("OutSideOpenPage=1\r\n", "ExecLogical.SQLString1=NoSuchCommand(1)\r\n"));
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  EXPECT_TRUE(EndedWith(Open("HYDWID=demo&PageName=" + util::TextToHex("Closed")),
                        "Closed不可打开的页面，非法用户！系统终止"));
  EXPECT_TRUE(EndedWith(Open("HYDWID=demo&PageName=" + util::TextToHex("Missing")),
                        "Missing不可打开的页面，非法用户！系统终止"));
  // A page name written in plain letters decodes to the empty name.
  EXPECT_TRUE(EndedWith(Open("HYDWID=demo&PageName=Main"), "不可打开的页面，非法用户！系统终止"));
  EXPECT_TRUE(EndedWith(Open("HYDWID=demo&PageName=" + util::TextToHex("Broken")),
                        "页面 Broken 创建时有逻辑错误 "));
}

TEST_F(StartupTest, AFailedReadOfTheStartPageIsReportedAndTheSessionLivesOn) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  BrowserSession s(runtime_->port, "HYDWID=demo");
  s.reportScreen(390, 844);
  s.follow(3);  // directory, data server, frame
  ASSERT_TRUE(Reached(s, "Initialize Application...")) << s.endHtml();
  // The frame is already built and the start page not yet read, so the next step is the first to
  // meet the missing server.
  data_.process->terminate();
  s.follow();
  EXPECT_FALSE(s.ended()) << s.endHtml();
  ASSERT_EQ(s.alerts().size(), 1u) << s.history().dump();
  EXPECT_EQ(s.alerts()[0].find("打开时出错"), std::string::npos) << s.alerts()[0];
  // The progress bar went all the same.
  std::string bar;
  bool hidden = false;
  for (const auto& op : s.history()) {
    // Remembers the id given at creation, because later "set" ops refer to the bar by id and not
    // by name.
    if (op["op"] == "create" && op["p"].value("name", "") == "SysBar") bar = op["id"];
    // The default true means that a "set" op that does not mention "visible" is not taken for
    // hiding the bar.
    if (op["op"] == "set" && op.value("id", "") == bar && op["p"].value("visible", true) == false)
      hidden = true;
  }
  EXPECT_TRUE(hidden);
  // The session still answers its events.
  EXPECT_TRUE(s.event("NoSuchEvent").empty());
  EXPECT_FALSE(s.ended());
}

TEST_F(StartupTest, ResidentPageIsPreloadedAfterTheStartPage) {
  StorePage(data_, "Home", Page("OutSideOpenPage=1\r\nTSRPageName=Tsr\r\n"));
  StorePage(data_, "Tsr", Page("Title=常驻\r\n"));
  // Names itself as its resident page, and no preload may follow: the page is already open as the
  // start page.
  StorePage(data_, "Self", Page("OutSideOpenPage=1\r\nTSRPageName=Self\r\n"));
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  BrowserSession home = Open("HYDWID=demo&PageName=" + util::TextToHex("Home"));
  ASSERT_FALSE(home.ended()) << home.endHtml();
  EXPECT_TRUE(home.sent("LoadTSRPage"));
  BrowserSession self = Open("HYDWID=demo&PageName=" + util::TextToHex("Self"));
  ASSERT_FALSE(self.ended()) << self.endHtml();
  EXPECT_FALSE(self.sent("LoadTSRPage"));
}

TEST_F(StartupTest, CodeZuvTurnsEveryParameterValueFromHex) {
  // The load script shows the share-list entry "v" in the label.
  StorePage(data_, "Zuv", Page("OutSideOpenPage=1\r\n",
                               "ExecLogical.SQLString1=Calculated(@ShareList(v)*1;Label1;0;)\r\n"));
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  // TextToHex writes four hex digits per character, so "42" travels as 00340032. With Code=ZUV it
  // is turned back and the label shows 42; without it the digits reach the script as they are. The
  // page name is in hex both times, and the page opens both times.
  std::string page = "&PageName=" + util::TextToHex("Zuv") + "&v=" + util::TextToHex("42");
  BrowserSession zuv = Open("HYDWID=demo" + page + "&Code=ZUV");
  ASSERT_FALSE(zuv.ended()) << zuv.endHtml();
  EXPECT_TRUE(HasCaption(zuv, "42"));
  BrowserSession plain = Open("HYDWID=demo" + page);
  ASSERT_FALSE(plain.ended()) << plain.endHtml();
  EXPECT_TRUE(HasCaption(plain, "340032"));  // "00340032" read as a number
}

TEST_F(StartupTest, UnknownApplicationLeavesAPlainCacheThatIsNotTrusted) {
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  ASSERT_TRUE(EndedWith(Open("HYDWID=nosuch"), "读取应用数据出错"));
  EXPECT_TRUE(fs::exists(CacheFile("nosuch")));
  // Passes when the entry is absent as well as when it has another value; only "1" would mark the
  // cache as usable.
  EXPECT_NE(server::LoadAppInfoCache(CacheFile("nosuch"), CachePass()).value("UseCatcheData"), "1");
}

TEST_F(StartupTest, AnApplicationNotInstalledHereGetsNoFolder) {
  // "known" has a directory entry but is not among the applications StartRuntime installs, so a
  // valid entry alone must not create a folder. The other ids in the loop are in neither place.
  StartDirectory(DirectoryEntry("demo", data_.port) + DirectoryEntry("known", data_.port));
  StartRuntime();
  fs::path src = dir_.path() / "files" / "SRC";
  for (const char* app : {"known", "anything", "a%20b", "%E5%9B%BE"}) {
    BrowserSession s = Open(std::string("HYDWID=") + app);
    EXPECT_TRUE(s.ended()) << app;
    const std::string html = s.endHtml();
    EXPECT_NE(html.find("系统写入关键数据  "), std::string::npos) << html;
    EXPECT_NE(html.find("\\VYX_APP_Info.txt  出错，请重新进入..."), std::string::npos) << html;
  }
  std::vector<std::string> folders;
  for (const auto& e : fs::directory_iterator(src)) folders.push_back(e.path().filename());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison with
  // the exact list.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"demo", "nosuch"}));
}

TEST_F(StartupTest, CachesAreEncipheredWithThisServersOwnKey) {
  // A cache left from the pass phrase every server used to share.
  util::TextList stale{"UseCatcheData=1", "VYX_APP_Info=" + std::string("VYX_OK<p>x<p>127.0.0.1<p>1433<p>127.0.0.1<p>1<p>")};
  // The old cache must be in place before the first session opens, and the application's folder
  // may not exist yet at this point.
  fs::create_directories(CacheFile("demo").parent_path());
  ASSERT_TRUE(server::SaveAppInfoCache(stale, CacheFile("demo"), kOldBuiltInPass));
  StartDirectory(DirectoryEntry("demo", data_.port));
  StartRuntime();
  BrowserSession s = Open("HYDWID=demo");
  EXPECT_TRUE(Reached(s, "Initialize Application...")) << s.endHtml();
  // It does not decode with the new key, so the directory was asked at once.
  auto t = s.texts();
  // Had the old cache been used, its address would have been tried first and the step would show
  // twice, as it does after the data server moved.
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("Connect VYX Server...")), 1);

  fs::path keyFile = dir_.path() / server::kCachePassPhraseFile;
  struct stat st{};
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string key = CachePass();
  EXPECT_EQ(key.size(), server::kCachePassPhraseLength);
  EXPECT_NE(key, kOldBuiltInPass);
  // The start-up above replaced the old cache: the file now opens with the new key, and the next
  // check shows that the old pass phrase no longer gives a usable entry.
  EXPECT_EQ(server::LoadAppInfoCache(CacheFile("demo"), key).value("UseCatcheData"), "1");
  EXPECT_NE(server::LoadAppInfoCache(CacheFile("demo"), kOldBuiltInPass).value("UseCatcheData"), "1");
  // The key lies outside the public files folder.
  EXPECT_EQ(keyFile.parent_path(), dir_.path());
}

}  // namespace
}  // namespace torvan::testing
