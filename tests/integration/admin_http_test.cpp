// Administrative commands reach the server module before the browser-session handling.

#include <gtest/gtest.h>

#include <filesystem>

#include "integration/runtime_stack.h"
#include "support/http_client.h"

namespace torvan::testing {
namespace {

TEST(AdminHttp, CommandsAnswerTextAndOtherPathsStayWithTheWebLayer) {
  TempDir dir;
  RuntimeProcess rt(dir, "");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/Version?HYDWID=x&y=2").body, "1.010");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?HYDWID=demo&ExecType=create").body, "VYX_OK");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "files/SRC/demo/UIPicture"));
  EXPECT_EQ(HttpCall(rt.port, "POST", "/UpLoadUIFile?HYDWID=demo&Filename=a.png", "PNGDATA",
                     "application/octet-stream").body,
            "VYX_OK");
  // The public files folder serves what was uploaded.
  EXPECT_EQ(HttpCall(rt.port, "GET", "/files/SRC/demo/UIPicture/a.png").body, "PNGDATA");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXCreateDir?HYDWID=..&ExecType=delete").body, "VYX_ERROR");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/ClearCache?HYDWID=demo&ClearType=all").body, "VYX_OK");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/VYXServerUpdate?HostIP=127.0.0.1&HostPort=1").body, "VYX_ERROR");
  auto page = HttpCall(rt.port, "GET", "/?HYDWID=demo");
  EXPECT_NE(page.body.find("Torvan.boot("), std::string::npos);
}

TEST(AdminHttp, AllowListRefusesOtherAddresses) {
  TempDir dir;
  RuntimeProcess rt(dir, "AdminAllowFrom=10.9.9.9\r\n");
  EXPECT_EQ(HttpCall(rt.port, "GET", "/Version").body, "VYX_ERROR");
}

TEST(AdminHttp, MissingPortStopsTheStart) {
  TempDir dir;
  WriteFile(dir.path() / "Config.ini", "MTitle=x\r\n");
  auto r = RunProgram({kRuntimeBin, "--config", (dir.path() / "Config.ini").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("MPort"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace torvan::testing
