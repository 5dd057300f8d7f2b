// Administrative commands reach the server module before the browser-session handling.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "integration/runtime_stack.h"
#include "support/http_client.h"
#include "util/codec.h"

namespace torvan::testing {
namespace {
namespace fs = std::filesystem;

// Walks one application through creating its folder, uploading, fetching and clearing the cache.
// The steps build on each other: the upload goes into the folder made before it, and the public
// path then returns the same bytes.
TEST(AdminHttp, CommandsAnswerTextAndOtherPathsStayWithTheWebLayer) {
  TempDir dir;
  RuntimeProcess rt(dir, "");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/Version?HYDWID=x&y=2").body, "1.010");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?HYDWID=demo&ExecType=create").body, "VYX_OK");
  // Checks the disk as well, since the VYX_OK answer alone would not show that a folder was made.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "files/SRC/demo/UIPicture"));
  EXPECT_EQ(HttpCall(rt.port, "POST", "/UpLoadUIFile?HYDWID=demo&Filename=a.png", "PNGDATA",
                     "application/octet-stream").body,
            "VYX_OK");
  // The public files folder serves what was uploaded.
  EXPECT_EQ(HttpCall(rt.port, "GET", "/files/SRC/demo/UIPicture/a.png").body, "PNGDATA");
  // ".." would name the parent of the application folders, so a delete with it has to be refused.
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?HYDWID=..&ExecType=delete").body, "VYX_ERROR");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/ClearCache?HYDWID=demo&ClearType=all").body, "VYX_OK");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXServerUpdate?HostIP=127.0.0.1&HostPort=1").body, "VYX_ERROR");
  // The root path is no command, so it must reach the web layer, recognised by the boot call in
  // its page.
  auto page = HttpCall(rt.port, "GET", "/?HYDWID=demo");
  EXPECT_NE(page.body.find("Torvan.boot("), std::string::npos);
}

// What the folder holds for the server alone is never served, and what makers upload cannot run
// script in the runtime's origin.
TEST(AdminHttp, PublicFilesKeepTheCacheAndTempAndServeUploadsInert) {
  TempDir dir;
  RuntimeProcess rt(dir, "");
  // A session's start writes the application's cache file.
  ASSERT_NE(HttpCall(rt.port, "GET", "/?HYDWID=demo").body.find("Torvan.boot("), std::string::npos);
  const fs::path app = dir.path() / "files/SRC/demo";
  // Asserted because the 404 checks below would prove nothing if the file did not exist. The files
  // written next serve the same purpose.
  ASSERT_TRUE(fs::exists(app / "VYX_APP_Info.txt"));
  WriteFile(app / "TEMP" / "20240101-120000.txt", "script lines");
  WriteFile(app / "TEMP" / "MainPage.zuvp", "page text");
  WriteFile(app / "TEMP" / "EWM_BDF.BMP", "BM");
  // A picture the runtime wrote for a page to show is served; cached pages and error files not.
  EXPECT_EQ(HttpCall(rt.port, "GET", "/files/SRC/demo/TEMP/EWM_BDF.BMP").body, "BM");
  // Besides the plain paths, the list spells the same files with other letter case, a doubled
  // slash, a "." segment and a ".." segment, so a check that compares just the literal path would
  // fail here.
  for (const char* target : {"/files/SRC/demo/TEMP/MainPage.zuvp","/files/SRC/demo/VYX_APP_Info.txt", "/files/SRC/demo/vyx_app_info.TXT",
                             "/files/SRC/demo//VYX_APP_Info.txt", "/files/SRC/demo/./VYX_APP_Info.txt",
                             "/files/SRC/demo/UIPicture/../VYX_APP_Info.txt",
                             "/files/SRC/demo/TEMP/20240101-120000.txt",
                             "/files/SRC/demo/temp/20240101-120000.txt"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(HttpCall(rt.port, "GET", target).status, 404u);
  }
  // The HTML upload itself is accepted; what keeps it inert is the headers sent when it is served.
  ASSERT_EQ(HttpCall(rt.port, "POST", "/UpLoadUIFile?HYDWID=demo&Filename=x.html",
                     "<script>parent.pwned=1</script>", "application/octet-stream").body,
            "VYX_OK");
  auto html = HttpCall(rt.port, "GET", "/files/SRC/demo/UIPicture/x.html");
  EXPECT_EQ(html.status, 200u);
  // A bare sandbox policy blocks scripts and gives the page an origin of its own, while nosniff
  // stops the browser from guessing another content type.
  EXPECT_EQ(html.contentSecurityPolicy, "sandbox");
  EXPECT_EQ(html.contentTypeOptions, "nosniff");
  ASSERT_EQ(HttpCall(rt.port, "POST", "/UpLoadUIFile?HYDWID=demo&Filename=p.png", "PNG",
                     "application/octet-stream").body,
            "VYX_OK");
  auto png = HttpCall(rt.port, "GET", "/files/SRC/demo/UIPicture/p.png");
  EXPECT_EQ(png.body, "PNG");
  EXPECT_EQ(png.contentTypeOptions, "nosniff");
}

// The test calls from the local machine, which is not the single listed address, so even the plain
// version query gets the error text.
TEST(AdminHttp, AllowListRefusesOtherAddresses) {
  TempDir dir;
  RuntimeProcess rt(dir, "AdminAllowFrom=10.9.9.9\r\n");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/Version").body, "VYX_ERROR");
}

// Sends unusable names to the commands that create, delete, clear and upload, then checks that the
// folders are exactly as before. The existing application "x" matters: "x%00y" cut at the NUL
// would name it, and a delete would then show.
TEST(AdminHttp, UnsafeNamesTouchNoFolder) {
  TempDir dir;
  RuntimeProcess rt(dir, "", {"demo", "x"});
  fs::path src = dir.path() / "files" / "SRC";
  // As they arrive in the address: ".", "..", NUL, control characters, separators.
  for (const char* id : {"", ".", "%2E", "..", "%2E%2E", "x%00y", "x%01", "x%1F", "x%7F", "%09",
                         "a%2Fb", "a%5Cb", "c%3A", "x..y"}) {
    SCOPED_TRACE(id);
    // The id is appended as it stands, so the server does the decoding: "%2E%2E" has to be refused
    // just like "..".
    std::string q = std::string("HYDWID=") + id;
    EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?ExecType=delete&" + q).body, "VYX_ERROR");
    EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?ExecType=create&" + q).body, "VYX_ERROR");
    EXPECT_EQ(HttpCall(rt.port, "GET", "/ClearCache?ClearType=all&" + q).body, "VYX_ERROR");
    EXPECT_EQ(HttpCall(rt.port, "POST", "/UpLoadUIFile?Filename=a.png&" + q, "DATA",
                       "application/octet-stream").body,
              "VYX_ERROR");
    // Here the application is valid and the bad text is the file name, so the refusal must come
    // from checking Filename.
    EXPECT_EQ(HttpCall(rt.port, "POST", std::string("/UpLoadUIFile?HYDWID=demo&Filename=") + id,
                       "DATA", "application/octet-stream").body,
              "VYX_ERROR");
  }
  for (const char* app : {"demo", "x"})
    for (const char* sub : {"Report", "UIPicture", "TEMP"}) EXPECT_TRUE(fs::is_directory(src / app / sub)) << app;
  std::vector<std::string> entries;
  // The walk counts files as well as folders, so a stray upload or a new folder changes the total
  // of 2 + 2 * 3 = 8.
  for (const auto& e : fs::recursive_directory_iterator(src)) entries.push_back(e.path().lexically_relative(src));
  EXPECT_EQ(entries.size(), 8u);  // two folders with three subfolders each
}

TEST(AdminHttp, CopyUIFileFetchesOnlyFromAHostAndPort) {
  // A directory that knows the application and its password.
  TempDir dir;
  WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", 9100, "TopSecret42"));
  DirectoryProcess directory((dir.path() / "apps.ini").string());
  const std::string dirPort = std::to_string(directory.port);
  // The copy proves the application's password, so the addresses are what is refused.
  RuntimeProcess rt(dir, "DirectoryUrl=http://127.0.0.1:" + dirPort + "\r\n");
  const std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer TopSecret42"}};
  const std::string file = "&Source_Filename=" + util::TextToHex("x.png") +
                           "&Target_HYDWID=demo&Target_Filename=" + util::TextToHex("leak.html");
  // The three targets hide a path and query in the source address, the port and the application
  // name. After decoding, "%26" becomes "&" and "%2F" becomes "/", so pasting such a value into a
  // URL would send the request to the directory's own interface.
  for (const std::string& target : {
           "/VYXCopyUIFile?Source_IP=127.0.0.1:" + dirPort +
               "/HYDWID?Function=get_app_all_info%26HYDWID=demo%26x=&Source_Port=1&Source_HYDWID=demo",
           "/VYXCopyUIFile?Source_IP=127.0.0.1&Source_Port=" + dirPort +
               "/HYDWID?Function=get_app_all_info%26HYDWID=demo%26x=&Source_HYDWID=demo",
           "/VYXCopyUIFile?Source_IP=127.0.0.1&Source_Port=" + dirPort +
               "&Source_HYDWID=demo%2F..%2F..%2F..%2FHYDWID%3FFunction=get_app_all_info"}) {
    EXPECT_EQ(HttpCall(rt.port, "GET", target + file, {}, "application/json", auth).body, "VYX_ERROR") << target;
  }
  // An error answer could still follow a finished copy, so the target file must be absent too.
  EXPECT_FALSE(fs::exists(dir.path() / "files/SRC/demo/UIPicture/leak.html"));
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXServerUpdate?HostIP=127.0.0.1:" + dirPort + "/x%3F&HostPort=1").body,
            "VYX_ERROR");
}

// The configuration has a title but no MPort. The program must end with a failure status and name
// the missing key in its output.
TEST(AdminHttp, MissingPortStopsTheStart) {
  TempDir dir;
  WriteFile(dir.path() / "Config.ini", "MTitle=x\r\n");
  auto r = RunProgram({kRuntimeBin, "--config", (dir.path() / "Config.ini").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("MPort"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace torvan::testing
