// The page cache as the directory's PageCacheMode sets it, through a real directory and data
// server: 0 reads a page from the database once and then from its file, 1 reads it every time and
// refreshes the file, any other mode writes no file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "util/codec.h"
#include "util/text_list.h"

namespace torvan::testing {
namespace {
namespace fs = std::filesystem;

// Opens the application twice and changes the start page in the database in between, so the
// caption of the second session tells whether the page came from the cache file or from the
// database. The mode goes into the directory's table before the processes start, and each case
// gets fresh ones, so no cache file carries over. The caption is the one part in which the two
// page texts differ.
std::string Page(const std::string& caption) {
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nLabel1=Control\r\n"
         "</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n"
         "<Control_Label1>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>" + caption +
         "\r\n</Control_Label1>\r\n";
}

// Searches the whole history, so it tells that the caption was shown at some time, not that it is
// the current one.
bool HasCaption(const BrowserSession& s, const std::string& caption) {
  for (const auto& op : s.history())
    if ((op["op"] == "create" || op["op"] == "set") && op["p"].value("caption", "") == caption)
      return true;
  return false;
}

struct CacheCase {
  int mode;
  bool writesFiles;
  const char* secondCaption;  // what the second session shows after the page changed
};

// GoogleTest finds this by argument-dependent lookup and prints the mode in place of the raw bytes
// of the struct.
void PrintTo(const CacheCase& c, std::ostream* os) { *os << "PageCacheMode=" << c.mode; }

class PageCache : public ::testing::TestWithParam<CacheCase> {
 protected:
  void SetUp() override {
    CreateSystemTables(data_, "AppTheme=uni_win10\r\n");
    StorePage(data_, "MainPage", Page("first"));
    // The password is spelled out just to reach the mode parameter after it, whose default of 2
    // would write no files.
    WriteFile(dir_.path() / "apps.ini", DirectoryEntry("demo", data_.port, "secret", GetParam().mode));
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n");
  }
  BrowserSession Open() {
    BrowserSession s(runtime_->port, "HYDWID=demo");
    s.reportScreen(390, 844);
    s.follow();
    return s;
  }
  // The same folder that InstallApplication creates for "demo" before the runtime starts.
  fs::path Temp() const { return dir_.path() / "files" / "SRC" / "demo" / "TEMP"; }
  // The cache files are stored scrambled, so they must be loaded through the codec before plain
  // text can be searched in them.
  std::string Cached(const std::string& file) const {
    util::TextList list;
    util::LoadScrambledList(list, Temp() / file);
    return list.text();
  }

  TempDir dir_;
  DataServerProcess data_;
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
};

TEST_P(PageCache, StartPageAndFrameFollowTheDirectorysMode) {
  const CacheCase& c = GetParam();
  BrowserSession first = Open();
  ASSERT_FALSE(first.ended()) << first.endHtml();
  EXPECT_TRUE(HasCaption(first, "first"));
  // Comparing with the flag also proves the absence of files in mode 2.
  EXPECT_EQ(fs::exists(Temp() / "MainPage.zuvp"), c.writesFiles);
  EXPECT_EQ(fs::exists(Temp() / "Frame.zuvf"), c.writesFiles);
  if (c.writesFiles) {
    EXPECT_NE(Cached("MainPage.zuvp").find("first"), std::string::npos);
    EXPECT_NE(Cached("Frame.zuvf").find("AppTheme=uni_win10"), std::string::npos);
  }

  // The update goes straight to the database and the runtime is not told, so a cached copy stays
  // as it was.
  ExecSql(data_, "UPDATE TORVAN_DudiviRevu_data SET PageMx = " + SqlQuote(Page("second")) +
                     " WHERE PageName = 'MainPage'");
  BrowserSession second = Open();
  ASSERT_FALSE(second.ended()) << second.endHtml();
  EXPECT_TRUE(HasCaption(second, c.secondCaption));
  EXPECT_EQ(fs::exists(Temp() / "MainPage.zuvp"), c.writesFiles);
  if (c.writesFiles) {
    // In mode 0 the file still holds "first"; in mode 1 the second opening has rewritten it with
    // "second".
    EXPECT_NE(Cached("MainPage.zuvp").find(c.secondCaption), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PageCache,
                         ::testing::Values(CacheCase{0, true, "first"}, CacheCase{1, true, "second"},
                                           CacheCase{2, false, "second"}),
                         [](const auto& p) { return "Mode" + std::to_string(p.param.mode); });

}  // namespace
}  // namespace torvan::testing
