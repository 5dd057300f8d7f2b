// Two runtimes behind nginx, sharing a directory, a data server and a Redis for their table
// locks: sessions stick to the runtime that started them, a lock holds across both, one
// runtime's end ends only its own sessions, and files go up and down through the proxy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "integration/lock_page.h"
#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "support/loopback_services.h"

namespace torvan::testing {
namespace {

std::string TagOf(const std::string& id) { return id.substr(0, id.find('-')); }

class ScaleOutTest : public ::testing::Test {
 protected:
  explicit ScaleOutTest(std::string page = kLockPage) : page_(std::move(page)) {}

  void SetUp() override {
    CreateSystemTables(data_, "");
    StorePage(data_, "MainPage", page_);
    WriteFile(shared_.path() / "apps.ini", DirectoryEntry("demo", data_.port));
    directory_ = std::make_unique<DirectoryProcess>((shared_.path() / "apps.ini").string());
    for (int i = 0; i < 2; ++i) {
      runtimes_[i] = std::make_unique<RuntimeProcess>(
          roots_[i], "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) +
                         "\r\nInstanceId=" + kTags[i] + "\r\nRedisAddress=" + redis_.address() +
                         "\r\n");
    }
    const std::string a = "127.0.0.1:" + std::to_string(runtimes_[0]->port);
    const std::string b = "127.0.0.1:" + std::to_string(runtimes_[1]->port);
    // The site of deploy/nginx with loopback upstreams and plain HTTP in place of TLS.
    std::filesystem::create_directory_symlink(TORVAN_SOURCE_DIR "/deploy/nginx",
                                              proxyDir_.path() / "snippets");
    nginx_ = std::make_unique<NginxProcess>(
        proxyDir_, "include snippets/torvan-routing.conf;\n"
                   "upstream torvan_ { server " + a + "; server " + b + "; }\n"
                   "upstream torvan_a { server " + a + "; }\nupstream torvan_b { server " + b +
                   "; }\nserver {\n listen 127.0.0.1:@PORT@;\n include snippets/torvan-locations.conf;\n}\n");
  }

  std::unique_ptr<BrowserSession> Open() {
    auto s = std::make_unique<BrowserSession>(nginx_->port, "HYDWID=demo");
    s->reportScreen(390, 844);
    s->follow();
    EXPECT_FALSE(s->ended()) << s->endHtml();
    return s;
  }

  // A session on each runtime: on[0] on a, on[1] on b.
  void OpenOnBoth(std::unique_ptr<BrowserSession> (&on)[2]) {
    for (int i = 0; i < 6 && !(on[0] && on[1]); ++i) {
      auto s = Open();
      const std::string tag = TagOf(s->id());
      ASSERT_TRUE(tag == "a" || tag == "b") << s->id();
      auto& slot = on[tag == "a" ? 0 : 1];
      if (!slot) slot = std::move(s);
    }
    ASSERT_TRUE(on[0] && on[1]) << "nginx sent every new session to one runtime";
  }

  static constexpr const char* kTags[2] = {"a", "b"};
  std::string page_;
  TempDir shared_, proxyDir_, redisDir_;
  TempDir roots_[2];
  DataServerProcess data_;
  RedisProcess redis_{redisDir_};
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtimes_[2];
  std::unique_ptr<NginxProcess> nginx_;
};

TEST_F(ScaleOutTest, SessionsStickLocksHoldAcrossRuntimesAndOneRuntimesEndEndsOnlyItsSessions) {
  // New sessions spread over both runtimes, each tagged with the runtime that holds it.
  std::unique_ptr<BrowserSession> on[2];
  ASSERT_NO_FATAL_FAILURE(OpenOnBoth(on));
  auto& a = *on[0];
  auto& b = *on[1];

  // Every later event reaches the session's own runtime (another would refuse it and end it).
  for (int round = 0; round < 5; ++round)
    for (auto* s : {&a, &b}) {
      s->reportScreen(390 + round, 844);
      ASSERT_FALSE(s->ended()) << s->id() << " " << s->endHtml();
    }
  // Sent past the proxy to the other runtime, a session is refused there.
  const nlohmann::json wrong = {{"s", a.id()}, {"w", "w0"}, {"c", nullptr}, {"e", "_screen"},
                                {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
  EXPECT_EQ(HttpCall(runtimes_[1]->port, "POST", "/x/event", wrong.dump()).status, 421u);
  // Administrative commands never pass the proxy (every client would look like loopback there).
  EXPECT_EQ(HttpCall(nginx_->port, "GET", "/Version").status, 403u);
  EXPECT_EQ(HttpCall(runtimes_[0]->port, "GET", "/Version").status, 200u);

  // A lock taken through runtime a is refused through runtime b, and the other way round.
  EXPECT_EQ(ClickLockButton(nginx_->port, a, "Lock"), "free");
  EXPECT_EQ(ClickLockButton(nginx_->port, b, "Lock"), "busy");
  EXPECT_EQ(ClickLockButton(nginx_->port, b, "Unlock"), "free");
  EXPECT_EQ(ClickLockButton(nginx_->port, b, "Lock"), "free");
  EXPECT_EQ(ClickLockButton(nginx_->port, a, "Lock"), "busy");

  // Runtime a dies: its session gets no answer of a runtime, b's goes on.
  runtimes_[0].reset();
  const auto event = [&](const BrowserSession& s) {
    const nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", nullptr}, {"e", "_screen"},
                               {"p", {"width=400", "height=800"}}, {"v", nlohmann::json::object()}};
    return HttpCall(nginx_->port, "POST", "/x/event", rq.dump(), "application/json",
                    {{"X-Torvan-Session", s.id()}});
  };
  const HttpReply gone = event(a);
  EXPECT_EQ(gone.status, 410u);
  // The proxy answers for the dead runtime as a runtime does for a session it does not hold.
  const auto ended = nlohmann::json::parse(gone.body, nullptr, false);
  ASSERT_FALSE(ended.is_discarded()) << gone.body;
  EXPECT_EQ(ended["ops"][0]["op"], "end");
  EXPECT_NE(ended["ops"][0]["html"].get<std::string>().find("stopped"), std::string::npos);
  const HttpReply alive = event(b);
  EXPECT_EQ(alive.status, 200u) << alive.body;
  EXPECT_EQ(ClickLockButton(nginx_->port, b, "Unlock"), "free");
  // New sessions now start on b only.
  EXPECT_EQ(TagOf(Open()->id()), "b");
}

// Up asks for a file and keeps it in TEMP as "in.bin"; Down sends it back to the browser.
const std::string kFilesPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nUp=Control\r\nDown=Control\r\n"
    "</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n"
    "<Control_Up>\r\nStart=20<c>30<c>9<c>100<c>30<c><c>Up\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=MyUpLoadFile(TEMP;in.bin;stored)\r\n</Control_Up>\r\n"
    "<Control_Down>\r\nStart=20<c>70<c>9<c>100<c>30<c><c>Down\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=SendFileToClient(0;in.bin;back.bin)\r\n</Control_Down>\r\n";

class TransfersThroughTheProxy : public ScaleOutTest {
 protected:
  TransfersThroughTheProxy() : ScaleOutTest(kFilesPage) {}

  // Clicks `button` through the proxy; the reply's ops.
  nlohmann::json Click(BrowserSession& s, const std::string& button) {
    const nlohmann::json ops = s.event("click", {}, "w0", IdOf(s, button + "_1"));
    EXPECT_FALSE(s.ended()) << s.endHtml();
    return ops;
  }
  // The file "in.bin" with `content`, as the browser sends it from the upload dialog.
  HttpReply Upload(const BrowserSession& s, const std::string& content) {
    const std::string target = "/x/upload?s=" + s.id() + "&c=" + IdOf(s, "UniFileUpload1");
    const std::string body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"in.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" + content +
                             "\r\n--B\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n{}\r\n--B--\r\n";
    return HttpCall(nginx_->port, "POST", target, body, "multipart/form-data; boundary=B");
  }
  static const nlohmann::json* Op(const nlohmann::json& ops, const std::string& kind) {
    for (const auto& op : ops)
      if (op["op"] == kind) return &op;
    return nullptr;
  }
};

// A file larger than nginx keeps in memory goes up through the proxy into the session's own
// runtime, and comes down again from there, for sessions of both runtimes.
TEST_F(TransfersThroughTheProxy, UploadsAndDownloadsReachTheSessionsRuntime) {
  std::unique_ptr<BrowserSession> on[2];
  ASSERT_NO_FATAL_FAILURE(OpenOnBoth(on));
  for (int i = 0; i < 2; ++i) {
    BrowserSession& s = *on[i];
    std::string content(2'500'000, '\0');
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 7919 + i) % 251);
    ASSERT_TRUE(Op(Click(s, "Up"), "upload")) << "no upload dialog";
    const HttpReply up = Upload(s, content);
    ASSERT_EQ(up.status, 200u) << up.body.substr(0, 300);
    EXPECT_NE(up.body.find("stored"), std::string::npos) << up.body.substr(0, 300);
    // Stored by the session's runtime, in its own folders only.
    const auto temp = [&](int r) { return roots_[r].path() / "files/SRC/demo/TEMP/in.bin"; };
    std::ifstream stored(temp(i), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(stored), {}) == content) << "the stored file differs";
    EXPECT_FALSE(std::filesystem::exists(temp(1 - i)));

    const nlohmann::json sent = Click(s, "Down");
    const nlohmann::json* download = Op(sent, "download");
    ASSERT_TRUE(download) << "no download offered";
    const std::string url = (*download)["url"];
    EXPECT_EQ(url.rfind(std::string("/x/dl/") + kTags[i] + "-", 0), 0u) << url;
    const HttpReply down = HttpCall(nginx_->port, "GET", url);
    ASSERT_EQ(down.status, 200u);
    EXPECT_TRUE(down.body == content) << down.body.size() << " bytes came down";
    // A download token is good once.
    EXPECT_EQ(HttpCall(nginx_->port, "GET", url).status, 404u);
    std::filesystem::remove(temp(i));
  }
  // Once its runtime is gone, an upload of a's session tells the page that its session ended.
  runtimes_[0].reset();
  const HttpReply gone = Upload(*on[0], "late");
  EXPECT_EQ(gone.status, 410u);
  EXPECT_NE(gone.body.find("\"op\":\"end\""), std::string::npos) << gone.body;
  EXPECT_EQ(Upload(*on[1], "still there").status, 200u);
}

// The site of deploy/nginx with its snippets, as installed, passes nginx's own check (with a
// throw-away certificate in place of the real one).
TEST(DeployFiles, TheNginxSiteIsValid) {
  TempDir dir;
  const std::string d = dir.str();
  ASSERT_EQ(RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                        "1", "-subj", "/CN=torvan.test", "-keyout", d + "/privkey.pem", "-out",
                        d + "/fullchain.pem"})
                .status,
            0);
  std::ifstream in(TORVAN_SOURCE_DIR "/deploy/nginx/torvan.conf");
  std::string site((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string certs = "/etc/ssl/torvan/";
  for (std::size_t at; (at = site.find(certs)) != std::string::npos;) site.replace(at, certs.size(), d + "/");
  WriteFile(dir.path() / "site.conf", site);
  std::filesystem::create_directory_symlink(TORVAN_SOURCE_DIR "/deploy/nginx", dir.path() / "snippets");
  WriteFile(dir.path() / "nginx.conf", "pid " + d + "/nginx.pid;\nevents {}\nhttp {\ninclude " + d +
                                           "/site.conf;\n}\n");
  auto r = RunProgram({"/usr/sbin/nginx", "-t", "-e", "stderr", "-p", d, "-c", d + "/nginx.conf"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("test is successful"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace torvan::testing
