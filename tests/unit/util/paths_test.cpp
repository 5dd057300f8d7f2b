/*
 * Checks that a path is resolved below a given folder or refused, and that files are read whole or
 * fail with a reason. The fixture builds a real directory tree with symbolic links, since the
 * outcome depends on where links lead and not just on the spelling of a path. Resolution gives
 * both the full real path and the path relative to the folder, and ReadFileInside is held to the
 * same limits.
 */
#include "util/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace torvan::util {
namespace {

namespace fs = std::filesystem;

// root/app is the folder; root/app2 and root/outside lie beside it, reached by links from inside.
class Paths : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
  // same id may have left. Each ofstream is a temporary, so its file is closed and written by the
  // end of the statement.
  void SetUp() override {
    root = fs::temp_directory_path() / ("torvan-paths-" + std::to_string(::getpid()));
    fs::remove_all(root);
    app = root / "app";
    fs::create_directories(app / "sub");
    fs::create_directories(root / "app2");
    fs::create_directories(root / "outside");
    std::ofstream(app / "sub" / "a.txt") << "A";
    std::ofstream(root / "app2" / "secret.txt") << "S";
    std::ofstream(root / "outside" / "secret.txt") << "S";
    fs::create_directory_symlink(root / "outside", app / "out");
    fs::create_directory_symlink(root / "app2", app / "sibling");
    fs::create_symlink(root / "outside" / "secret.txt", app / "secret-link");
    // A relative link target is read from the folder that holds the link, so this leads to app/sub
    // and stays inside.
    fs::create_directory_symlink("sub", app / "inner");
    fs::create_directory_symlink(app, root / "applink");
  }
  // remove_all deletes the links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root); }

  fs::path root, app;
};

TEST_F(Paths, ResolveInsideKeepsEveryPathInItsFolder) {
  // A nullptr marks a path that must be refused. Dot-dot is judged by where it ends:
  // "sub/../sub/a.txt" is fine, and "sub/.." is refused because it names the folder itself. A file
  // need not exist, so "/etc/passwd" becomes etc/passwd below the folder. The NUL case passes its
  // length of 10, as the string would otherwise end at the NUL.
  struct Case {
    const char* what;
    std::string path;
    const char* relative;  // nullptr: refused
  } cases[] = {
      {"relative", "sub/a.txt", "sub/a.txt"},
      {"dot segments", "./sub//./a.txt", "sub/a.txt"},
      {"dot-dot that stays inside", "sub/../sub/a.txt", "sub/a.txt"},
      {"dot-dot", "../app2/secret.txt", nullptr},
      {"dot-dot deeper", "sub/../../outside/secret.txt", nullptr},
      {"dot-dot past a missing folder", "missing/../../outside/secret.txt", nullptr},
      {"backslashes", "sub\\a.txt", "sub/a.txt"},
      {"leading separator of the designs", "\\sub\\a.txt", "sub/a.txt"},
      {"server path taken below the folder", "/etc/passwd", "etc/passwd"},
      {"drive", "C:\\Windows\\win.ini", nullptr},
      {"drive-relative", "C:win.ini", nullptr},
      {"stream", "sub/a.txt:stream", nullptr},
      {"other machine", "\\\\host\\share\\x", nullptr},
      {"other machine, slashes", "//host/share/x", nullptr},
      {"NUL", std::string("sub/a\0.txt", 10), nullptr},
      {"the folder itself", "", nullptr},
      {"the folder itself, dot", ".", nullptr},
      {"the folder itself, dot-dot", "sub/..", nullptr},
      {"prefix sibling through a link", "sibling/secret.txt", nullptr},
      {"link in the middle", "out/secret.txt", nullptr},
      {"link at the end", "secret-link", nullptr},
      {"link that stays inside", "inner/a.txt", "sub/a.txt"},
      {"missing file inside", "sub/new.txt", "sub/new.txt"},
      {"missing file behind a link out", "out/new.txt", nullptr},
  };
  for (const auto& c : cases) {
    const auto r = ResolveInside(app, c.path);
    if (c.relative == nullptr) {
      EXPECT_FALSE(r.ok()) << c.what << " resolved to " << (r ? r->path.string() : "");
      if (!r.ok()) {
        EXPECT_FALSE(r.error().empty()) << c.what;
      }
      continue;
    }
    // Stops here on failure, because the next lines dereference the result.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(r->relative.generic_string(), c.relative) << c.what;
    // The temporary directory may itself be reached through a link, so the expected path starts
    // from the canonical folder.
    EXPECT_EQ(r->path, fs::canonical(app) / c.relative) << c.what;
  }
}

TEST_F(Paths, ResolveInsideComparesRealFolders) {
  // A folder reached through a link resolves to its real place.
  auto r = ResolveInside(root / "applink", "sub/a.txt");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->path, fs::canonical(app / "sub" / "a.txt"));
  // "/app2" is not inside "/app", even though its name begins with it.
  EXPECT_FALSE(ResolveInside(app, "../app2/secret.txt").ok());
  EXPECT_FALSE(ResolveInside(root / "app2", "../app/sub/a.txt").ok());
  // An empty folder is refused rather than taken as the current directory.
  EXPECT_FALSE(ResolveInside("", "sub/a.txt").ok());
}

TEST_F(Paths, ReadFileGivesTheBytesOrWhyNot) {
  // The explicit length keeps the NUL byte, and binary mode keeps the line break as written.
  std::ofstream(app / "bin", std::ios::binary) << std::string("a\0b\r\n", 5);
  std::ofstream(app / "empty");
  EXPECT_EQ(*ReadFile(app / "bin"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(*ReadFile(app / "empty"), "");
  // A directory fails like a missing file, and the message must name the path.
  for (const fs::path& bad : {app / "missing", app / "sub"}) {
    const auto r = ReadFile(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_NE(r.error().find(bad.string()), std::string::npos) << r.error();
  }
  // The size limit is inclusive: five bytes pass a limit of 5 and fail one of 4.
  EXPECT_TRUE(ReadFile(app / "bin", 5).ok());
  EXPECT_FALSE(ReadFile(app / "bin", 4).ok());
  EXPECT_EQ(*ReadFileInside(app, "inner\\a.txt"), "A");
  EXPECT_FALSE(ReadFileInside(app, "secret-link").ok());
}

}  // namespace
}  // namespace torvan::util
