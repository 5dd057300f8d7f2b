/*
 * Tests packing a folder into a zip archive, offering files for download and clearing the
 * temporary folder. Archives are read back with libzip, downloads are found among the operations
 * queued for the browser, and clearing is checked on disk. TEMP is shared, while a folder below it
 * named after the session's id is private to that session. Many tests set files beside the
 * application folder or links to them, to show that no command reaches beyond it.
 */
#include "integration/temp_commands.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "unit/filecmds/files_fixture.h"
#include "util/log.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using namespace testing;

// Method 0 means stored without compression in a zip, so an entry that was never deflated can't
// pass the check for ZIP_CM_DEFLATE.
struct Entry {
  std::string bytes;
  std::uint16_t method = 0;
};

// The archive read back with libzip: entry name → contents and compression method.
std::map<std::string, Entry> ReadZip(const fs::path& archive) {
  // An archive that can't be opened gives an empty map, which then fails the callers' checks on
  // the number of entries.
  std::map<std::string, Entry> out;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    Entry e;
    e.method = st.comp_method;
    // st.size is the uncompressed size, and zip_fread delivers uncompressed bytes, so the buffer
    // must have that length before the read.
    e.bytes.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, e.bytes.data(), st.size);
    zip_fclose(f);
    out[st.name] = e;
  }
  zip_close(za);
  return out;
}

class TempCommands : public ::testing::Test {
 protected:
  // The path is relative to the application folder. The folder itself isn't made here; a test
  // creates it by writing a file into it.
  std::string Private() { return "TEMP/" + f.host.env.session().id(); }
  // Collects the queued download operations. Taking the operations empties the queue, so a second
  // call sees only what was added since the first.
  nlohmann::json Downloads() {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& op : f.host.env.takeOps())
      if (op.value("op", "") == "download") found.push_back(op);
    return found;
  }
  FilesFixture f;
};

TEST_F(TempCommands, ZipHoldsTheFolderFilesDeflatedWithoutSubFolders) {
  // 2000 equal letters compress well, so deflating is worthwhile for this entry.
  WriteFile(f.App("pack/a.txt"), std::string(2000, 'a'));
  WriteFile(f.App("pack/b.bin"), "bee");
  WriteFile(f.App("pack/sub/c.txt"), "deeper");
  ASSERT_TRUE(f.Run({"FileToZip(out;0;pack)", "FileToZip(out;0;pack)"}).Id);
  const auto entries = ReadZip(f.App("pack/out.zip"));
  ASSERT_EQ(entries.size(), 2u);  // the earlier out.zip is replaced, not packed
  EXPECT_EQ(entries.at("a.txt").bytes, std::string(2000, 'a'));
  EXPECT_EQ(entries.at("a.txt").method, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries.at("b.bin").bytes, "bee");
}

TEST_F(TempCommands, ZipOfTheTempFolderByItsName) {
  WriteFile(f.App("TEMP/t.txt"), "t");
  // TEMP is given like any other folder name, and the archive lands in the folder it packs.
  ASSERT_TRUE(f.Run({"FileToZip(all;0;TEMP)"}).Id);
  EXPECT_EQ(ReadZip(f.App("TEMP/all.zip")).size(), 1u);
}

TEST_F(TempCommands, ZipFailures) {
  fs::create_directories(f.App("empty"));
  WriteFile(f.App("full/x.txt"), "x");
  struct Case {
    std::string command, message;
  };
  // The folder is checked even when the second parameter is 1. A missing archive name and a folder
  // without files have messages of their own.
  for (const Case& c :
       {Case{"FileToZip(out;0;nope)", "目录不存在:nope:1"},
        Case{"FileToZip(out;1;nope)", "目录不存在:nope:1"},
        Case{"FileToZip(;0;full)", "没有设定压缩后的文件名:1"},
        Case{"FileToZip(out;0;empty)", "目录下没有需要压缩的文件 " + f.App("empty").string() + ":1"}}) {
    EXPECT_EQ(f.Run({c.command}).Info, c.message) << c.command;
  }
  // Neither the archive's name nor the folder may lead out of the application folder.
  EXPECT_FALSE(f.Run({"FileToZip(..\\..\\out;0;full)"}).Id);
  EXPECT_FALSE(f.Run({"FileToZip(out;0;..)"}).Id);
  // With 1 as the second parameter the line succeeds but writes no archive.
  ASSERT_TRUE(f.Run({"FileToZip(out;1;full)"}).Id);
  EXPECT_FALSE(f.Exists("full/out.zip"));
}

// A failed archive tells the user why, naming the archive but no folder of the server; the
// server's log has the whole path.
TEST_F(TempCommands, ZipWriteFailureNamesNoServerFolder) {
  WriteFile(f.App("full/x.txt"), "x");
  // The folder has content, so it can be neither deleted like a file nor replaced by renaming a
  // file onto it. The write has to fail.
  fs::create_directories(f.App("full/out.zip/taken"));  // the name is a folder's
  std::vector<std::string> lines;
  // The sink refers to the local list, so it must be removed again before the test ends.
  util::SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  const std::string shown = f.Run({"FileToZip(out;0;full)"}).Info;
  util::SetLogSink(nullptr);
  EXPECT_NE(shown.find("'out.zip'"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(f.dir.string()), std::string::npos) << shown;
  const std::string path = f.App("full/out.zip").string();
  // The event name and the full path must stand in the same log line, not just somewhere in the
  // log.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("file.write_failed") != std::string::npos && l.find(path) != std::string::npos;
  })) << ::testing::PrintToString(lines);
}

TEST_F(TempCommands, ZipLeavesOutLinksToFilesOutsideTheFolder) {
  WriteFile(f.App("pack/a.txt"), "a");
  const fs::path secret = f.dir.parent_path() / (f.dir.filename().string() + "-secret");
  WriteFile(secret, "secret");
  // The link lies inside the packed folder but its target lies outside the application, so it is
  // left out while a.txt is still packed.
  fs::create_symlink(secret, f.App("pack/leak.txt"));
  ASSERT_TRUE(f.Run({"FileToZip(out;0;pack)"}).Id);
  const auto entries = ReadZip(f.App("pack/out.zip"));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.count("leak.txt"), 0u);
  fs::remove(secret);
}

TEST_F(TempCommands, SendFileOffersTheFileUnderTheNameAsWritten) {
  WriteFile(f.App("TEMP/report.csv"), "a,b");
  f.As<webui::TUniEdit>("Folder").setText("report.csv");
  // Throws away what is already queued, so that the count below covers only the three commands.
  f.host.env.takeOps();
  // The second line finds report.csv through the control's text, but the download carries the name
  // as written, "@Folder". The third parameter, when given, sets the name instead.
  ASSERT_TRUE(f.Run({"SendFileToClient(0;report.csv;)", "SendFileToClient(0;@Folder;)",
                     "SendFileToClient(0;@Folder;报表.csv)"})
                  .Id);
  const auto downloads = Downloads();
  ASSERT_EQ(downloads.size(), 3u) << downloads.dump();
  EXPECT_EQ(downloads[0]["name"], "report.csv");
  EXPECT_EQ(downloads[1]["name"], "@Folder");
  EXPECT_EQ(downloads[2]["name"], "报表.csv");
}

TEST_F(TempCommands, SendFileFromThePrivateFolderAndItsFailures) {
  WriteFile(f.App("TEMP/shared.txt"), "s");
  // The session has no private folder yet, which is a different failure from a missing file in it.
  EXPECT_EQ(f.Run({"SendFileToClient(1;shared.txt;)"}).Info, "没有找到用户私有目录:1");
  WriteFile(f.App(Private() + "/mine.txt"), "m");
  f.host.env.takeOps();
  ASSERT_TRUE(f.Run({"SendFileToClient(1;mine.txt;)"}).Id);
  EXPECT_EQ(Downloads().size(), 1u);
  // shared.txt exists in TEMP but not in the private folder, and the command doesn't fall back to
  // the shared one.
  EXPECT_EQ(f.Run({"SendFileToClient(1;shared.txt;)"}).Info, "没有找到文件:1");
  EXPECT_EQ(f.Run({"SendFileToClient(0;gone.txt;)"}).Info, "没有找到文件:1");
  WriteFile(f.App("outside.txt"), "o");
  EXPECT_FALSE(f.Run({"SendFileToClient(0;..\\outside.txt;)"}).Id);
  // The queue was emptied by the count above, so this shows that none of the failed lines offered
  // a file.
  EXPECT_TRUE(Downloads().empty());
}

TEST_F(TempCommands, ClearAllEmptiesTempWithEveryPrivateFolder) {
  WriteFile(f.App("TEMP/a.txt"), "a");
  WriteFile(f.App("TEMP/other-session/b.txt"), "b");
  WriteFile(f.App(Private() + "/c.txt"), "c");
  const fs::path keep = f.dir.parent_path() / (f.dir.filename().string() + "-keep");
  WriteFile(keep / "k.txt", "k");
  // Clearing must remove the link itself and not follow it; k.txt behind it is checked at the end.
  fs::create_symlink(keep, f.App("TEMP/link"));
  // 2 is accepted without an error but clears nothing.
  ASSERT_TRUE(f.Run({"ClearTempFile(2)"}).Id);
  EXPECT_TRUE(f.Exists("TEMP/a.txt"));
  ASSERT_TRUE(f.Run({"ClearTempFile(0)"}).Id);
  // The contents go, but the TEMP folder itself has to remain.
  EXPECT_TRUE(fs::is_directory(f.App("TEMP")));
  EXPECT_TRUE(fs::is_empty(f.App("TEMP")));
  EXPECT_EQ(ReadFile(keep / "k.txt"), "k");
  fs::remove_all(keep);
}

TEST_F(TempCommands, ClearPrivateRemovesOnlyTheSessionsFolder) {
  // Without a private folder the command fails instead of clearing the shared one.
  EXPECT_EQ(f.Run({"ClearTempFile(1)"}).Info, "没有找到用户私有目录:1");
  WriteFile(f.App("TEMP/a.txt"), "a");
  WriteFile(f.App(Private() + "/c.txt"), "c");
  ASSERT_TRUE(f.Run({"ClearTempFile(1)"}).Id);
  EXPECT_FALSE(f.Exists(Private()));
  EXPECT_TRUE(f.Exists("TEMP/a.txt"));
}

}  // namespace
}  // namespace torvan::integration
