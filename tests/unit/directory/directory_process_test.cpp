// The real torvan-directory process through the runtime's directory client.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>

#include "data/directory_client.h"
#include "unit/data/test_process.h"
#include "util/items.h"

namespace torvan::data {
namespace {

using namespace std::chrono_literals;

// Runs the service on a table file of its own. The file must exist before the process starts, and
// dir is declared before process so that the process object is destroyed first and the folder
// after it.
struct DirectoryProcess {
  testing::TempDir dir;
  std::unique_ptr<testing::ChildProcess> process;
  int port = 0;
  DirectoryProcess() {
    // The password holds a bare "&", which the file stores as it is but a query has to escape.
    // DbPort is left empty.
    testing::WriteFile(dir.path() / "apps.ini",
                       "[demo]\nDbHost=127.0.0.1\nDbPort=\nDataServerIP=127.0.0.1\nDataServerPort=9100\n"
                       "WebServerIP=127.0.0.1\nWebServerPort=8077\nDbPassword=se&cret\nDbType=MSSQL\n");
    // Port 0 lets the system pick a free port, so tests running side by side don't collide.
    // waitForPort then delivers the number chosen.
    process = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{TORVAN_DIRECTORY_BIN, "--listen", "127.0.0.1:0", "--table", (dir.path() / "apps.ini").string()});
    port = process->waitForPort();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST(DirectoryService, AnswersTheRuntimeRequests) {
  DirectoryProcess d;
  ASSERT_GT(d.port, 0);
  // The address ends in a slash here, while the failure tests pass one without it.
  DirectoryClient c(d.url() + "/", 5s);
  std::string login = c.request(AppAllInfoQuery("demo", kMobileLoginRequest));
  EXPECT_EQ(util::GetItem(login, "<p>", 1), "VYX_OK");
  EXPECT_EQ(util::GetItem(login, "<p>", 6), "9100");
  EXPECT_EQ(util::GetItem(login, "<p>", 11), "");  // no cache mode: the runtime's default applies
  // A password holding "&" arrives whole.
  EXPECT_EQ(util::GetItem(c.request(AppConnInfoQuery("demo", "se&cret")), "<p>", 1), "VYX_OK");
  // "se" is what would arrive if the "&" split the query, so it must not be accepted.
  EXPECT_NE(util::GetItem(c.request(AppConnInfoQuery("demo", "se")), "<p>", 1), "VYX_OK");
  EXPECT_NE(util::GetItem(c.request(AppAllInfoQuery("nobody", kMobileLoginRequest)), "<p>", 1), "VYX_OK");
  EXPECT_EQ(c.request(DirectoryQuery("create_vyx_app", {{"HYDWID", "second"}, {"Password", "x"}})), "VYX_OK");
  // The new section has to answer at once, in the same running process.
  EXPECT_EQ(util::GetItem(c.request(AppConnInfoQuery("second", "x")), "<p>", 1), "VYX_OK");
  // A requested stop has to end with exit status 0.
  EXPECT_EQ(d.process->terminate(), 0);
}

TEST(DirectoryService, UsedPortIsRefusedWithAClearMessage) {
  DirectoryProcess d;
  // The first process still holds the port, so the second one has to give up with status 1 and say
  // why.
  auto r = testing::RunProgram({TORVAN_DIRECTORY_BIN, "--listen", "127.0.0.1:" + std::to_string(d.port), "--table",
                                (d.dir.path() / "apps.ini").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("already in use"), std::string::npos) << r.output;
}

TEST(DirectoryClientFailures, UnreachableOrSilentServiceRaises) {
  boost::asio::io_context io;
  // Accepts connections (the kernel does) but never answers.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::address_v4::loopback(), 0});
  std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  auto start = std::chrono::steady_clock::now();
  // The connection succeeds but no reply comes, so only the client's own time limit can end the
  // wait.
  EXPECT_THROW(DirectoryClient(silentUrl, 300ms).request("Function=x"), DirectoryError);
  // The bound is far above 300 ms to allow for a slow machine, yet still shows that the call
  // doesn't hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::string deadUrl;
  {
    // Binding to port 0 and closing at the end of the block gives a port number on which nothing
    // listens any more.
    boost::asio::ip::tcp::acceptor gone(io, {boost::asio::ip::address_v4::loopback(), 0});
    deadUrl = "http://127.0.0.1:" + std::to_string(gone.local_endpoint().port());
  }
  EXPECT_THROW(DirectoryClient(deadUrl, 1s).request("Function=x"), DirectoryError);
}

TEST(DirectoryQueryText, ValuesCannotReshapeTheQuery) {
  EXPECT_EQ(AppAllInfoQuery("demo", kMobileLoginRequest),
            "Function=get_app_all_info&HYDWID=demo&VYX_WebApp_Request=VYX_WEBAPP_MOBILE_LOGIN");
  // "&" becomes %26 and "=" becomes %3D, so a password can't add a parameter or end its own.
  EXPECT_EQ(AppConnInfoQuery("demo", "a&b=c"), "Function=get_app_conn_info&HYDWID=demo&Password=a%26b%3Dc");
  EXPECT_EQ(DirectoryQuery("create_vyx_app", {{"HYDWSM", "5F204E2D"}}), "Function=create_vyx_app&HYDWSM=5F204E2D");
}

}  // namespace
}  // namespace torvan::data
