#include "server/admin_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tiny_http_server.h"
#include "util/codec.h"

namespace torvan::server {
namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AdminCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("torvan-admin-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_.startFolder = dir_;
    admin_ = std::make_unique<AdminCommands>(settings_);
    admin_->startProgram = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Call(const std::string& path, util::TextList params = {}, std::string body = {},
                   std::string from = "127.0.0.1") {
    auto r = admin_->Handle({path, std::move(params), std::move(body), std::move(from)});
    return r ? *r : "<not handled>";
  }
  fs::path App(const std::string& id) { return dir_ / "files" / "SRC" / id; }

  fs::path dir_;
  ServerSettings settings_;
  std::unique_ptr<AdminCommands> admin_;
  std::vector<std::vector<std::string>> started_;
};

TEST_F(AdminCommandsTest, VersionWithAnyParametersAndUnknownPaths) {
  EXPECT_EQ(Call("/Version"), "1.010");
  EXPECT_EQ(Call("/Version", {"x=1", "HYDWID=../../etc"}), "1.010");
  EXPECT_EQ(Call("/version"), "<not handled>");
  EXPECT_EQ(Call("/"), "<not handled>");
  EXPECT_EQ(Call("/Version/x"), "<not handled>");
}

TEST_F(AdminCommandsTest, CreateAndDeleteApplicationFolders) {
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=create"}), "VYX_OK");
  for (const char* sub : {"Report", "UIPicture", "TEMP"}) EXPECT_TRUE(fs::is_directory(App("demo") / sub));
  // An existing folder without Report: nothing is created and the answer says so.
  fs::create_directories(App("half"));
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=half", "ExecType=create"}), "VYX_ERROR");
  EXPECT_FALSE(fs::exists(App("half") / "TEMP"));
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=delete"}), "VYX_OK");
  EXPECT_FALSE(fs::exists(App("demo")));
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=rename"}), "VYX_ERROR");
}

TEST_F(AdminCommandsTest, RefusesNamesThatLeaveTheirFolder) {
  fs::create_directories(dir_ / "files" / "SRC");
  for (const char* id : {"HYDWID=..", "HYDWID=a/b", "HYDWID=a\\b", "HYDWID=c:", "HYDWID="}) {
    EXPECT_EQ(Call("/VYXCreateDir", {id, "ExecType=delete"}), "VYX_ERROR") << id;
    EXPECT_EQ(Call("/ClearCache", {id, "ClearType=all"}), "VYX_ERROR") << id;
  }
  EXPECT_TRUE(fs::exists(dir_ / "files" / "SRC"));
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=../x.png"}, "data"), "VYX_ERROR");
  EXPECT_FALSE(fs::exists(App("x.png")));
}

TEST_F(AdminCommandsTest, ClearCacheByType) {
  Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=create"});
  std::ofstream(App("demo") / "VYX_APP_Info.txt") << "x";
  std::ofstream(App("demo") / "TEMP" / "p1.zuvp") << "x";
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=page"}), "VYX_OK");
  EXPECT_TRUE(fs::is_directory(App("demo") / "TEMP"));
  EXPECT_TRUE(fs::is_empty(App("demo") / "TEMP"));
  EXPECT_TRUE(fs::exists(App("demo") / "VYX_APP_Info.txt"));
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=app"}), "VYX_OK");
  EXPECT_FALSE(fs::exists(App("demo") / "VYX_APP_Info.txt"));
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=other"}), "VYX_OK");
}

TEST_F(AdminCommandsTest, UploadWritesTheBodyOrRefusesAnEmptyOne) {
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}), "VYX_ERROR");
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}, std::string("\0PNG", 4)),
            "VYX_OK");
  EXPECT_EQ(ReadFile(App("demo") / "UIPicture" / "logo.png"), std::string("\0PNG", 4));
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}, "v2"), "VYX_OK");
  EXPECT_EQ(ReadFile(App("demo") / "UIPicture" / "logo.png"), "v2");
}

TEST_F(AdminCommandsTest, CopyUIFileFromAnotherServer) {
  torvan::testing::TinyHttpServer peer;
  peer.set("/files/SRC/src1/UIPicture/a+b%E5%9B%BE.png", "PICTURE");
  util::TextList p{"Source_IP=127.0.0.1", "Source_Port=" + std::to_string(peer.port()),
                   "Source_HYDWID=src1", "Source_Filename=" + util::TextToHex("a b图.png"),
                   "Target_HYDWID=dst", "Target_Filename=" + util::TextToHex("copy.png"),
                   "IfDelCache=true"};
  EXPECT_EQ(Call("/VYXCopyUIFile", p), "VYX_OK");
  EXPECT_EQ(ReadFile(App("dst") / "UIPicture" / "copy.png"), "PICTURE");
  p.setValue("Source_Filename", util::TextToHex("missing.png"));
  p.setValue("Target_Filename", util::TextToHex("other.png"));
  EXPECT_EQ(Call("/VYXCopyUIFile", p), "VYX_ERROR");
  EXPECT_FALSE(fs::exists(App("dst") / "UIPicture" / "other.png"));
  EXPECT_FALSE(fs::exists(App("dst") / "UIPicture" / "other.png.part"));
}

TEST_F(AdminCommandsTest, UpdateRunsOnlyAProgramWithTheConfiguredChecksum) {
  torvan::testing::TinyHttpServer peer;
  peer.set("/VYX_Client/Update.exe", "#!/bin/sh\nexit 0\n");
  util::TextList p{"HostIP=127.0.0.1", "HostPort=" + std::to_string(peer.port())};

  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_ERROR");  // no checksum configured
  EXPECT_TRUE(peer.seen().empty());

  settings_.updateSha256 = std::string(64, '0');
  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_ERROR");
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(fs::exists(dir_ / "Update.exe"));

  std::ofstream(dir_ / "expected") << "#!/bin/sh\nexit 0\n";
  settings_.updateSha256 = FileSha256(dir_ / "expected");
  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_Mobile_Update Started,Please Wait for a while...");
  ASSERT_EQ(started_.size(), 1u);
  std::string base = peer.base();
  EXPECT_EQ(started_[0], (std::vector<std::string>{
                             (dir_ / "Update.exe").string(), "torvan-runtime", "D_torvan-runtime",
                             base + "/VYX_Server/TORVAN_DudiviRevu_Mobile.exe", "D_torvan-runtime"}));
}

TEST_F(AdminCommandsTest, RefreshAuxiliaryProgram) {
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_ERROR");  // absent and no download address
  torvan::testing::TinyHttpServer peer;
  peer.set("/aux", "AUX");
  settings_.auxDownloadUrl = peer.base() + "/aux";
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_OK");
  EXPECT_EQ(ReadFile(dir_ / "HMAC_Sha256.exe"), "AUX");
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_OK");
  EXPECT_EQ(peer.seen().size(), 1u);  // present now: not fetched again
}

TEST_F(AdminCommandsTest, AllowListRefusesOtherAddresses) {
  settings_.adminAllowFrom = {"10.1.1.1"};
  EXPECT_EQ(Call("/Version", {}, {}, "127.0.0.1"), "VYX_ERROR");
  EXPECT_EQ(Call("/Version", {}, {}, "10.1.1.1"), "1.010");
  EXPECT_EQ(Call("/Other", {}, {}, "127.0.0.1"), "<not handled>");
}

TEST(SpawnDetached, StartsWithAnArgumentVector) {
  fs::path out = fs::temp_directory_path() / ("torvan-spawn-" + std::to_string(::getpid()));
  fs::remove(out);
  ASSERT_TRUE(SpawnDetached({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b;$(x)", out.string()}));
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadFile(out), "a b;$(x)");
  fs::remove(out);
  EXPECT_FALSE(SpawnDetached({"/nonexistent/program"}));
}

}  // namespace
}  // namespace torvan::server
