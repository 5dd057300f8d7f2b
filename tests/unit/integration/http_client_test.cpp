/*
 * Checks the address builder and the downloads of the HTTP client against a small local server and
 * a socket that stays silent. The download tests share a temporary folder, and its listing shows
 * whether a failed or abandoned download left a file behind. DownloadToTempFile returns an object
 * that owns its file until moveTo puts it in place, while DownloadToFile goes straight to a final
 * path and returns a status with an error text.
 */
#include "integration/http_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tiny_http_server.h"

namespace torvan::integration {
namespace {
namespace fs = std::filesystem;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; removing the folder
    // first clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("torvan-http-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // A directory iterator has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  torvan::testing::TinyHttpServer peer_;
};

TEST(HttpBaseUrl, OnlyAHostOrAddressAndAPort) {
  struct Case {
    const char* host;
    const char* port;
    const char* url;  // nullptr: refused
  };
  const Case cases[] = {
      {"127.0.0.1", "8077", "http://127.0.0.1:8077"},
      {"files.example-1.com", "80", "http://files.example-1.com:80"},
      {"localhost", "65535", "http://localhost:65535"},
      {"::1", "1", "http://[::1]:1"},
      {"[::1]", "9", "http://[::1]:9"},
      {"::ffff:127.0.0.1", "9", "http://[::ffff:127.0.0.1]:9"},
      {"127.0.0.1:9000/HYDWID?Function=get_app_all_info&x=", "80", nullptr},
      {"127.0.0.1/x", "80", nullptr}, {"a b", "80", nullptr}, {"a@b", "80", nullptr},
      {"", "80", nullptr}, {"-a", "80", nullptr}, {"a-", "80", nullptr}, {"a..b", "80", nullptr},
      {".a", "80", nullptr}, {"[::1", "80", nullptr}, {"fe80::1%eth0", "80", nullptr},
      {"a#b", "80", nullptr}, {"a\\b", "80", nullptr},
      {"127.0.0.1", "", nullptr}, {"127.0.0.1", "0", nullptr}, {"127.0.0.1", "65536", nullptr},
      {"127.0.0.1", "+80", nullptr}, {"127.0.0.1", "80/x", nullptr}, {"127.0.0.1", "000080", nullptr}};
  for (const auto& c : cases) {
    auto r = HttpBaseUrl(c.host, c.port);
    if (c.url) {
      ASSERT_TRUE(r) << c.host << " " << c.port << ": " << r.error();
      EXPECT_EQ(*r, c.url);
    } else {
      // The message reads the URL only when there is one, which is the case where this check
      // fails.
      EXPECT_FALSE(r) << c.host << " " << c.port << " gave " << (r ? *r : "");
    }
  }
}

TEST_F(HttpClientTest, DownloadsIntoUniqueFilesAndPlacesOnlyWholeAnswers) {
  peer_.set("/a", "AAA");
  {
    // Both objects live until the end of this block, so the listing after it shows what is left
    // once they are destroyed.
    auto one = DownloadToTempFile(peer_.base() + "/a", dir_, "x.bin");
    auto two = DownloadToTempFile(peer_.base() + "/a", dir_, "x.bin");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->path(), two->path());
    char buf[8] = {};
    // pread starts at offset 0 wherever the descriptor stands after the download. The buffer is
    // zeroed and longer than the 3 bytes read, so it is a terminated string.
    EXPECT_EQ(::pread(one->fd(), buf, sizeof buf, 0), 3);
    EXPECT_EQ(std::string(buf), "AAA");
    ASSERT_TRUE(one->moveTo(dir_ / "x.bin"));
    auto missing = DownloadToTempFile(peer_.base() + "/missing", dir_, "x.bin");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();
  }
  // The file not moved into place went with its object.
  EXPECT_EQ(Entries(), std::vector<std::string>{"x.bin"});
}

TEST_F(HttpClientTest, AFailedReplaceSaysWhy) {
  peer_.set("/a", "AAA");
  fs::create_directories(dir_ / "busy" / "inside");  // a folder cannot be replaced by a file
  auto st = DownloadToFile(peer_.base() + "/a", dir_ / "busy");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error.find("cannot replace"), std::string::npos) << st.error;
  // "Success" is the system's text for error code 0; finding it would mean the real cause was lost
  // before the message was built.
  EXPECT_EQ(st.error.find("Success"), std::string::npos) << st.error;
  EXPECT_EQ(Entries(), std::vector<std::string>{"busy"});
}

TEST_F(HttpClientTest, ASilentPeerEndsWithTheTimeOut) {
  // Accepts connections (the system does) and never answers.
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, which local_endpoint reports below.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  HttpOptions opt;
  opt.timeoutMs = 300;
  auto before = std::chrono::steady_clock::now();
  auto st = DownloadToFile("http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/x",
                           dir_ / "x", opt);
  // The bound is far above the 300 ms time-out, so a slow machine passes while a client that
  // ignores the option does not.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error.find("timed out"), std::string::npos) << st.error;
  EXPECT_TRUE(Entries().empty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAllowed) {
  peer_.set("/from", "", 302);
  HttpOptions opt;
  // With following turned off, the 302 is itself the final answer and counts as a failure that
  // names the status.
  opt.followRedirects = false;
  auto st = DownloadToFile(peer_.base() + "/from", dir_ / "x", opt);
  EXPECT_FALSE(st);
  EXPECT_NE(st.error.find("302"), std::string::npos) << st.error;
}

}  // namespace
}  // namespace torvan::integration
