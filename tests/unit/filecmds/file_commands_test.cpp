/*
 * Runs the file and folder commands as script lines and checks both the result and what is left on
 * disk. Run hands the lines to the page fixture; a failed line gives a false Id and a text in
 * Info. App and Exists look at the same application folder that the commands resolve their paths
 * against. The later tests cover paths that lead out of that folder, which must be refused before
 * anything changes, and odd names that must stay inside it.
 */
#include "integration/file_commands.h"

#include <gtest/gtest.h>

#include "unit/filecmds/files_fixture.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using namespace testing;

class FileCommands : public ::testing::Test {
 protected:
  logic::RResult Run(const std::vector<std::string>& lines) { return f.Run(lines); }
  fs::path App(const std::string& relative) const { return f.App(relative); }
  bool Exists(const std::string& relative) const { return f.Exists(relative); }
  FilesFixture f;
};

TEST_F(FileCommands, CreateDirMakesEveryMissingLevelAndDeleteDirRemovesTheTree) {
  // Neither data nor data\a exists yet, so one call has to make three levels.
  ASSERT_TRUE(Run({"MyCreateDir(data\\a\\b)"}).Id);
  EXPECT_TRUE(fs::is_directory(App("data/a/b")));
  WriteFile(App("data/a/b/f.txt"), "x");
  // A leading backslash means the application folder, so \data and data are the same place. The
  // folder still holds a file, which must not stop the delete.
  ASSERT_TRUE(Run({"MyDeleteDir(\\data)"}).Id);
  EXPECT_FALSE(Exists("data"));
  EXPECT_TRUE(fs::is_directory(f.dir));
}

TEST_F(FileCommands, DeleteDirOfAMissingFolderFails) {
  logic::RResult r = Run({"MyDeleteDir(nothing)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("目录不存在"), std::string::npos) << r.Info;
}

TEST_F(FileCommands, DeleteFileRemovesTheFileAndAMissingOneIsNoError) {
  WriteFile(App("f.txt"), "x");
  // The second line meets a file that is already gone and must still succeed, unlike MyDeleteDir
  // on a missing folder.
  ASSERT_TRUE(Run({"MyDeleteFile(f.txt)", "MyDeleteFile(f.txt)"}).Id);
  EXPECT_FALSE(Exists("f.txt"));
}

TEST_F(FileCommands, MoveFileNeverOverwritesAndLeavesBothFiles) {
  WriteFile(App("a.txt"), "new");
  WriteFile(App("b.txt"), "old");
  // The 1 asks for the source to be deleted. Since the target exists, the move fails before that,
  // and the message "done" is not shown.
  logic::RResult r = Run({"MyMoveFile(a.txt;b.txt;1;done)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(ReadFile(App("a.txt")), "new");
  EXPECT_EQ(ReadFile(App("b.txt")), "old");
  EXPECT_TRUE(f.host.alerts.empty());
}

TEST_F(FileCommands, MoveFileWithDeleteLeavesOnlyTheTargetAndShowsTheMessage) {
  WriteFile(App("a.txt"), "bytes");
  fs::create_directories(App("sub"));
  ASSERT_TRUE(Run({"MyMoveFile(a.txt;sub\\c.txt;1;moved)"}).Id);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(ReadFile(App("sub/c.txt")), "bytes");
  EXPECT_EQ(f.host.alerts, std::vector<std::string>{"moved"});
  // Nothing but the target is left in the folder (no part file).
  EXPECT_EQ(std::distance(fs::directory_iterator(App("sub")), fs::directory_iterator()), 1);
}

TEST_F(FileCommands, MoveFileWithoutDeleteKeepsTheSourceAndAMissingSourceFails) {
  WriteFile(App("a.txt"), "bytes");
  // With 0 the command copies, and the empty last parameter shows no message.
  ASSERT_TRUE(Run({"MyMoveFile(a.txt;c.txt;0;)"}).Id);
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_FALSE(Run({"MyMoveFile(gone.txt;d.txt;0;)"}).Id);
  EXPECT_FALSE(Exists("d.txt"));
}

TEST_F(FileCommands, IfDirExistsBranchesOnKindAndTestsTheSamePlaceWithOrWithoutBackslash) {
  fs::create_directories(App("d"));
  WriteFile(App("d/f.txt"), "x");
  struct Case {
    std::string path, kind, branch;
  };
  // The kind is compared exactly: "dir" and an empty kind take the "no" branch even though the
  // folder exists.
  for (const Case& c : {Case{"d", "DIR", "yes"}, Case{"\\d", "DIR", "yes"},
                        Case{"d\\f.txt", "FILE", "yes"}, Case{"d", "FILE", "no"},
                        Case{"d\\f.txt", "DIR", "no"}, Case{"missing", "DIR", "no"},
                        Case{"d", "dir", "no"}, Case{"d", "", "no"}}) {
    // The recorded scripts pile up from run to run, so each case starts with an empty list.
    f.host.javaScript.clear();
    ASSERT_TRUE(Run({"IfDirExists(" + c.path + ";" + c.kind + ";2;3)", "MyAddJS(yes)",
                     "MyAddJS(no)"})
                    .Id);
    EXPECT_EQ(f.host.javaScript, std::vector<std::string>{c.branch}) << c.path << " " << c.kind;
  }
}

TEST_F(FileCommands, PathsComeFromControlValues) {
  // @Folder is replaced by the control's text before the path is resolved, which gives fromEdit/x.
  f.As<webui::TUniEdit>("Folder").setText("fromEdit");
  ASSERT_TRUE(Run({"MyCreateDir(@Folder/x)"}).Id);
  EXPECT_TRUE(fs::is_directory(App("fromEdit/x")));
}

// Every command refuses a path that leaves the application folder before touching anything.
TEST_F(FileCommands, HostilePathsFailWithoutTouchingAnything) {
  // A sibling of the application folder, named after it, so "..\" plus the name really reaches it
  // and a command that got out would find a file there.
  const fs::path outside = f.dir.parent_path() / (f.dir.filename().string() + "-outside");
  fs::create_directories(outside);
  WriteFile(outside / "victim.txt", "keep");
  // Through this link the path link\victim.txt looks local as text, so the check has to follow
  // links.
  fs::create_symlink(outside, App("link"));
  WriteFile(App("mine.txt"), "x");
  const std::string name = outside.filename().string();
  // The message is checked as well as the failure; otherwise a command that merely found no file
  // would count as refused.
  auto refused = [&](const std::string& command) {
    logic::RResult r = Run({command});
    EXPECT_FALSE(r.Id) << command;
    EXPECT_NE(r.Info.find("路径不在应用目录内"), std::string::npos) << command << ": " << r.Info;
  };
  for (const std::string& bad :
       {"..\\" + name + "\\victim.txt", "a\\..\\..\\" + name + "\\victim.txt",
        std::string("C:\\victim.txt"), std::string("\\\\host\\share\\victim.txt"),
        std::string("//host/share/victim.txt"), std::string("link\\victim.txt")}) {
    // The path is tried both as the target and as the source of a move. The added "2" names a
    // target that doesn't exist, so the refusal can't come from the rule against overwriting.
    for (const std::string& command :
         {"MyDeleteFile(" + bad + ")", "MyDeleteDir(" + bad + ")", "MyCreateDir(" + bad + "\\new)",
          "MyMoveFile(mine.txt;" + bad + "2;1;)", "MyMoveFile(" + bad + ";copy.txt;1;)",
          "IfDirExists(" + bad + ";FILE;2;2)"}) {
      refused(command);
    }
  }
  // The folder itself is no file or folder inside it.
  for (const char* command : {"MyDeleteDir()", "MyDeleteDir(\\)", "MyDeleteDir(.)",
                                     "MyDeleteFile(a\\..)"}) {
    // Each of these resolves to the application folder itself; a\.. goes down one level and back
    // up.
    refused(command);
  }
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_TRUE(Exists("mine.txt"));
  EXPECT_FALSE(Exists("copy.txt"));
  fs::remove_all(outside);
}

// Names that only look like escapes, or are written as absolute paths, stay inside the folder.
TEST_F(FileCommands, EncodedAndRootedNamesStayInsideTheFolder) {
  // Percent sequences are not decoded, so the first name is taken letter by letter. A leading
  // slash counts from the application folder, not from the root of the disk.
  ASSERT_TRUE(Run({"MyCreateDir(%2e%2e%2fx)", "MyCreateDir(/etc/torvan-probe)"}).Id);
  EXPECT_TRUE(fs::is_directory(App("%2e%2e%2fx")));
  EXPECT_TRUE(fs::is_directory(App("etc/torvan-probe")));
  EXPECT_FALSE(fs::exists("/etc/torvan-probe"));
}

}  // namespace
}  // namespace torvan::integration
