/*
 * Sends admin requests straight to AdminCommands::Handle and checks the reply text together with
 * the files left in a scratch directory. The fixture and the handler share one ServerSettings
 * object, so a test changes settings_ and the next call obeys the new value. Downloads come from
 * small local HTTP servers, and a hook in place of the program start records arguments and file
 * bytes instead of running anything. The closing tests need no fixture: they check the path lookup
 * and start real processes through SpawnDetached.
 */
#include "server/admin_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tiny_http_server.h"
#include "unit/server/held_http_server.h"
#include "util/codec.h"

namespace torvan::server {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison rather than an exception.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes behind a descriptor, from its start.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  // pread takes its own offset and leaves the descriptor's position alone, so the whole file is
  // read wherever that position stands, and the code under test can go on using the descriptor.
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    // Zero marks the end of the file. An error ends the loop too and returns what was read up to
    // then.
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

std::string Sha256Of(const fs::path& scratch, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is hashed.
  std::ofstream(scratch, std::ios::binary | std::ios::trunc) << bytes;
  std::string h = FileSha256(scratch);
  fs::remove(scratch);
  return h;
}

// Every test gets a fresh directory, settings and handler, so no test depends on what another one
// left on disk.
class AdminCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests apart:
    // ClearCacheByType in process 42 works in torvan-admin-42-ClearCacheByType.
    dir_ = fs::temp_directory_path() /
           ("torvan-admin-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that was killed may have left a directory of the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // This is the root for what the commands write: applications live under files/SRC, while
    // Update.exe and HMAC_Sha256.exe lie directly in it.
    settings_.startFolder = dir_;
    admin_ = std::make_unique<AdminCommands>(settings_);
    // The bytes are read while the hook runs, because the descriptor belongs to the caller and
    // need not stay open afterwards. Returning true reports a successful start.
    admin_->startProgram = [this](int fd, const std::vector<std::string>& argv) {
      started_.push_back(argv);
      startedBytes_.push_back(ReadAll(fd));
      return true;
    };
    // The password follows from the application name (dst has key-dst), which lets Call build a
    // matching header from the parameters alone.
    admin_->checkAppPassword = [](const std::string& app, const std::string& password) {
      return password == "key-" + app;
    };
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The defaults describe a request from loopback without a body, so a test names just the parts
  // it cares about. Parameters are taken by value, and a list passed in can be changed and used
  // again.
  std::string Call(const std::string& path, util::TextList params = {}, std::string body = {},
                   std::string from = "127.0.0.1") {
    // A copy proves the target application's password, as a copying runtime does.
    std::string auth = "Bearer key-" + params.value("Target_HYDWID");
    // The header text must be built before this line, since params is moved away here.
    auto r = admin_->Handle({path, std::move(params), std::move(body), std::move(from), auth});
    // An empty optional means the path is no command at all. The marker keeps that apart from a
    // command that answered VYX_ERROR.
    return r ? *r : "<not handled>";
  }
  // Builds the path only. The folder exists once a command or the test has created it.
  fs::path App(const std::string& id) { return dir_ / "files" / "SRC" / id; }

  fs::path dir_;
  ServerSettings settings_;
  std::unique_ptr<AdminCommands> admin_;
  // Grows by one entry per start, in step with startedBytes_, so equal indexes describe the same
  // start.
  std::vector<std::vector<std::string>> started_;
  std::vector<std::string> startedBytes_;  // what each started program consisted of
};

// The path must match exactly, including case. The parameters play no part, so even an HYDWID that
// the folder commands refuse changes nothing.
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
  // Delete takes the whole application folder with its subfolders, not just the three that create
  // made.
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=delete"}), "VYX_OK");
  EXPECT_FALSE(fs::exists(App("demo")));
  // An ExecType other than the two above is an error, not a silent success.
  EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=rename"}), "VYX_ERROR");
}

TEST_F(AdminCommandsTest, RefusesNamesThatLeaveTheirFolder) {
  // SRC has to exist first, or the check after the loop would prove nothing. With delete, the name
  // .. would resolve to files and an empty name to SRC itself, and either would take SRC away.
  fs::create_directories(dir_ / "files" / "SRC");
  for (const char* id : {"HYDWID=..", "HYDWID=a/b", "HYDWID=a\\b", "HYDWID=c:", "HYDWID="}) {
    EXPECT_EQ(Call("/VYXCreateDir", {id, "ExecType=delete"}), "VYX_ERROR") << id;
    EXPECT_EQ(Call("/ClearCache", {id, "ClearType=all"}), "VYX_ERROR") << id;
  }
  EXPECT_TRUE(fs::exists(dir_ / "files" / "SRC"));
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=../x.png"}, "data"), "VYX_ERROR");
  EXPECT_FALSE(fs::exists(App("x.png")));
}

// Each cache type clears its own part: page the contents of TEMP, app the info file. The order
// matters, because the info file must outlive the first call to show that page leaves it alone.
TEST_F(AdminCommandsTest, ClearCacheByType) {
  Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=create"});
  std::ofstream(App("demo") / "VYX_APP_Info.txt") << "x";
  std::ofstream(App("demo") / "TEMP" / "p1.zuvp") << "x";
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=page"}), "VYX_OK");
  // The folder itself stays, only its contents go.
  EXPECT_TRUE(fs::is_directory(App("demo") / "TEMP"));
  EXPECT_TRUE(fs::is_empty(App("demo") / "TEMP"));
  EXPECT_TRUE(fs::exists(App("demo") / "VYX_APP_Info.txt"));
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=app"}), "VYX_OK");
  EXPECT_FALSE(fs::exists(App("demo") / "VYX_APP_Info.txt"));
  // Unlike an unknown ExecType, an unknown ClearType still answers VYX_OK.
  EXPECT_EQ(Call("/ClearCache", {"HYDWID=demo", "ClearType=other"}), "VYX_OK");
}

// No VYXCreateDir call comes first, so the upload also has to create the application's UIPicture
// folder.
TEST_F(AdminCommandsTest, UploadWritesTheBodyOrRefusesAnEmptyOne) {
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}), "VYX_ERROR");
  // The explicit length keeps the leading zero byte. A plain literal would end there and give an
  // empty body, which the line above shows to be refused.
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}, std::string("\0PNG", 4)),
            "VYX_OK");
  EXPECT_EQ(ReadFile(App("demo") / "UIPicture" / "logo.png"), std::string("\0PNG", 4));
  // A second upload replaces the file as a whole: two bytes over four must not leave the old tail
  // behind.
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=logo.png"}, "v2"), "VYX_OK");
  EXPECT_EQ(ReadFile(App("demo") / "UIPicture" / "logo.png"), "v2");
}

TEST_F(AdminCommandsTest, CopyUIFileFromAnotherServer) {
  torvan::testing::TinyHttpServer peer;
  // The source name "a b图.png" is fetched under its escaped form: the blank becomes a plus sign
  // and the three UTF-8 bytes of 图 become %E5%9B%BE.
  peer.set("/files/SRC/src1/UIPicture/a+b%E5%9B%BE.png", "PICTURE");
  // File names travel as hex in the parameters, so blanks and non-ASCII characters reach the
  // command intact.
  util::TextList p{"Source_IP=127.0.0.1", "Source_Port=" + std::to_string(peer.port()),
                   "Source_HYDWID=src1", "Source_Filename=" + util::TextToHex("a b图.png"),
                   "Target_HYDWID=dst", "Target_Filename=" + util::TextToHex("copy.png"),
                   "IfDelCache=true"};
  EXPECT_EQ(Call("/VYXCopyUIFile", p), "VYX_OK");
  EXPECT_EQ(ReadFile(App("dst") / "UIPicture" / "copy.png"), "PICTURE");
  // The peer has no such picture. A new target name is used because copy.png already exists from
  // the first call.
  p.setValue("Source_Filename", util::TextToHex("missing.png"));
  p.setValue("Target_Filename", util::TextToHex("other.png"));
  EXPECT_EQ(Call("/VYXCopyUIFile", p), "VYX_ERROR");
  EXPECT_FALSE(fs::exists(App("dst") / "UIPicture" / "other.png"));
  // A failed download may leave neither the target nor a partial file beside it.
  EXPECT_FALSE(fs::exists(App("dst") / "UIPicture" / "other.png.part"));
}

TEST_F(AdminCommandsTest, UpdateRunsOnlyAProgramWithTheConfiguredChecksum) {
  torvan::testing::TinyHttpServer peer;
  peer.set("/VYX_Client/Update.exe", "#!/bin/sh\nexit 0\n");
  util::TextList p{"HostIP=127.0.0.1", "HostPort=" + std::to_string(peer.port())};

  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_ERROR");  // no checksum configured
  // The refusal comes before any connection, so nothing is fetched that could not be checked
  // afterwards.
  EXPECT_TRUE(peer.seen().empty());

  // Has the length of a SHA-256 in hex but is not the digest of the served script. This time the
  // mismatch decides: nothing is started and no Update.exe stays.
  settings_.updateSha256 = std::string(64, '0');
  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_ERROR");
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(fs::exists(dir_ / "Update.exe"));

  // The same bytes as the peer serves, written here so that their digest can be configured.
  std::ofstream(dir_ / "expected") << "#!/bin/sh\nexit 0\n";
  settings_.updateSha256 = FileSha256(dir_ / "expected");
  EXPECT_EQ(Call("/VYXServerUpdate", p), "VYX_Mobile_Update Started,Please Wait for a while...");
  ASSERT_EQ(started_.size(), 1u);
  std::string base = peer.base();
  // Argument zero is the downloaded file's full path. The fourth argument is a download address
  // built from the host and port of the request, so it points at the same peer.
  EXPECT_EQ(started_[0], (std::vector<std::string>{
                             (dir_ / "Update.exe").string(), "torvan-runtime", "D_torvan-runtime",
                             base + "/VYX_Server/TORVAN_DudiviRevu_Mobile.exe", "D_torvan-runtime"}));
  // The open descriptor given to the hook and the file kept under the name must both hold the
  // checked bytes.
  EXPECT_EQ(startedBytes_[0], "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(ReadFile(dir_ / "Update.exe"), "#!/bin/sh\nexit 0\n");
}

// Two update requests at once, the second from a peer serving other bytes: the first download is
// held until the second one is under way, and the first program is taken only after the second
// request did all it could. Only the checked bytes may run, and the second request is refused
// without downloading anything.
TEST_F(AdminCommandsTest, ConcurrentUpdatesStartOnlyTheCheckedProgram) {
  const std::string good = "#!/bin/sh\necho good\n";
  // The second round serves identical bytes, which shows that the second request is refused
  // because an update is under way and not because of its content.
  for (const std::string& second : {std::string("#!/bin/sh\necho evil\n"), good}) {
    SCOPED_TRACE(second);
    // The fixture lives through both rounds, so the records are emptied. Update.exe from the first
    // round stays and is already in place when the second begins.
    started_.clear();
    startedBytes_.clear();
    torvan::testing::HeldHttpServer goodPeer(good), secondPeer(second);
    settings_.updateSha256 = Sha256Of(dir_ / "scratch", good);
    std::atomic<bool> secondDone{false};
    // Kept so that it can be put back below. The replacement refers to this round's local
    // variables and must not outlive them.
    auto start = admin_->startProgram;
    // Runs on the first request's thread once its download has passed the check. Releasing the
    // second peer here lets a second download, had one begun, finish and replace the file before
    // the start.
    admin_->startProgram = [&](int fd, const std::vector<std::string>& argv) {
      secondPeer.release();
      // The limit keeps a second request that never returns from blocking the start for good.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!secondDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return start(fd, argv);
    };
    auto update = [&](unsigned short port) {
      return Call("/VYXServerUpdate", {"HostIP=127.0.0.1", "HostPort=" + std::to_string(port)});
    };
    std::string firstReply, secondReply;
    std::thread first([&] { firstReply = update(goodPeer.port()); });
    // From here the first update has sent its download request and waits for the held answer, so
    // the second request is certain to arrive in the middle of it.
    ASSERT_TRUE(goodPeer.waitForRequest([] { return false; }));
    std::thread other([&] {
      secondReply = update(secondPeer.port());
      // The flag is set before the poke, so the waiting main thread finds it true when it checks
      // its condition again.
      secondDone = true;
      secondPeer.poke();
    });
    // The result is not checked, because the expected outcome is that no request comes and the
    // wait ends through secondDone.
    secondPeer.waitForRequest([&] { return secondDone.load(); });
    // Only now may the first download finish. Released earlier, the first update could be over
    // before the second one began.
    goodPeer.release();
    first.join();
    other.join();
    admin_->startProgram = start;

    EXPECT_EQ(firstReply, "VYX_Mobile_Update Started,Please Wait for a while...");
    EXPECT_EQ(secondReply, "VYX_ERROR");
    EXPECT_EQ(secondPeer.requests(), 0);
    // One start per round, and with the checked bytes, even where both peers serve the same ones.
    EXPECT_EQ(startedBytes_, std::vector<std::string>{good});
    EXPECT_EQ(ReadFile(dir_ / "Update.exe"), good);
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename(), "Update.exe") << "left behind: " << e.path();
  }
}

TEST_F(AdminCommandsTest, PeerAddressesMustBeAHostAndAPort) {
  // The directory's answer must never become a public file by pasting a path into the address.
  torvan::testing::TinyHttpServer peer;
  const std::string port = std::to_string(peer.port());
  // The application a?b must be asked for as a%3Fb. A raw question mark would end the path and
  // begin a query.
  peer.set("/files/SRC/a%3Fb/UIPicture/p.png", "PICTURE");
  struct Case {
    std::string host, port;
  };
  // In the first case the host brings its own path and query, and whatever is appended to it would
  // become the value of x. Among the ports, 0 and 65536 lie just outside the valid range of 1 to
  // 65535, and the rest are empty, signed, padded or followed by a path.
  const Case bad[] = {
      {"127.0.0.1:" + port + "/HYDWID?Function=get_app_all_info&HYDWID=demo&x=", port},
      {"127.0.0.1/x", port}, {"127.0.0.1#", port}, {"user@127.0.0.1", port}, {"a b", port},
      {"", port}, {"[::1", port}, {"-x", port}, {"127.0.0.1", ""}, {"127.0.0.1", "0"},
      {"127.0.0.1", "65536"}, {"127.0.0.1", port + "/x"}, {"127.0.0.1", "-1"},
      {"127.0.0.1", " " + port}};
  // With no checksum configured, VYXServerUpdate would refuse each case for that reason and its
  // address check would go untested.
  settings_.updateSha256 = std::string(64, '0');
  for (const auto& c : bad) {
    SCOPED_TRACE(c.host + " | " + c.port);
    util::TextList copy{"Source_IP=" + c.host, "Source_Port=" + c.port, "Source_HYDWID=a?b",
                        "Source_Filename=" + util::TextToHex("p.png"), "Target_HYDWID=dst",
                        "Target_Filename=" + util::TextToHex("p.png")};
    EXPECT_EQ(Call("/VYXCopyUIFile", copy), "VYX_ERROR");
    EXPECT_EQ(Call("/VYXServerUpdate", {"HostIP=" + c.host, "HostPort=" + c.port}), "VYX_ERROR");
  }
  // Every bad address was refused before a connection, not after a failed download.
  EXPECT_TRUE(peer.seen().empty());
  EXPECT_FALSE(fs::exists(App("dst") / "UIPicture" / "p.png"));
  // A plain address works, and the application name travels escaped.
  util::TextList copy{"Source_IP=127.0.0.1", "Source_Port=" + port, "Source_HYDWID=a?b",
                      "Source_Filename=" + util::TextToHex("p.png"), "Target_HYDWID=dst",
                      "Target_Filename=" + util::TextToHex("p.png")};
  EXPECT_EQ(Call("/VYXCopyUIFile", copy), "VYX_OK");
  EXPECT_EQ(ReadFile(App("dst") / "UIPicture" / "p.png"), "PICTURE");
}

TEST_F(AdminCommandsTest, CopyUIFileNeedsTheTargetPasswordAndAPlainName) {
  torvan::testing::TinyHttpServer peer;
  peer.set("/files/SRC/src1/UIPicture/p.png", "PICTURE");
  struct Case {
    std::string auth, target;
    bool copied;
  };
  // Just the word Bearer with the target's own password is accepted. The source application's
  // password, an empty token, a bare password and another scheme all fail. The last case has the
  // right password, but its target name contains a backslash.
  const Case cases[] = {{"Bearer key-dst", "p.png", true},   {"", "p.png", false},
                        {"Bearer key-src1", "p.png", false}, {"Bearer ", "p.png", false},
                        {"key-dst", "p.png", false},         {"Basic key-dst", "p.png", false},
                        {"Bearer key-dst", "sub\\p.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.auth + " | " + c.target);
    // A picture copied by an earlier case would still be there and spoil the check that a refused
    // case leaves none.
    fs::remove_all(App("dst"));
    util::TextList p{"Source_IP=127.0.0.1", "Source_Port=" + std::to_string(peer.port()),
                     "Source_HYDWID=src1", "Source_Filename=" + util::TextToHex("p.png"),
                     "Target_HYDWID=dst", "Target_Filename=" + util::TextToHex(c.target)};
    // Call would supply the right password by itself, so the request is put together by hand to
    // choose the header.
    auto r = admin_->Handle({"/VYXCopyUIFile", p, {}, "127.0.0.1", c.auth});
    EXPECT_EQ(r.value_or(""), c.copied ? "VYX_OK" : "VYX_ERROR");
    EXPECT_EQ(fs::exists(App("dst") / "UIPicture" / c.target), c.copied);
  }
}

TEST_F(AdminCommandsTest, DownloadsAreBoundedByTheOutboundTimeOut) {
  // A peer that accepts connections and never answers.
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The kernel completes incoming connections for a
  // listening socket, and since accept is never called, the request stays unanswered.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  settings_.outboundTimeoutMs = 300;
  util::TextList copy{"Source_IP=127.0.0.1", "Source_Port=" + std::to_string(silent.local_endpoint().port()),
                      "Source_HYDWID=a", "Source_Filename=" + util::TextToHex("p.png"),
                      "Target_HYDWID=dst", "Target_Filename=" + util::TextToHex("p.png")};
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Call("/VYXCopyUIFile", copy), "VYX_ERROR");
  // Five seconds is far above the 300 ms limit, so a slow machine passes, while a download without
  // a limit fails.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(AdminCommandsTest, RefreshAuxiliaryProgram) {
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_ERROR");  // absent and no download address
  torvan::testing::TinyHttpServer peer;
  peer.set("/aux", "AUX");
  settings_.auxDownloadUrl = peer.base() + "/aux";
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_OK");
  // The name on disk is fixed and does not follow the address, which ends in aux here.
  EXPECT_EQ(ReadFile(dir_ / "HMAC_Sha256.exe"), "AUX");
  EXPECT_EQ(Call("/RefreshVYXExpand"), "VYX_OK");
  EXPECT_EQ(peer.seen().size(), 1u);  // present now: not fetched again
}

TEST_F(AdminCommandsTest, AllowListRefusesOtherAddresses) {
  settings_.adminAllowFrom = {"10.1.1.1"};
  EXPECT_EQ(Call("/Version", {}, {}, "127.0.0.1"), "VYX_ERROR");
  EXPECT_EQ(Call("/Version", {}, {}, "10.1.1.1"), "1.010");
  // An IPv4 address mapped into IPv6 matches its plain entry, as a dual-stack socket reports IPv4
  // peers in that form.
  EXPECT_EQ(Call("/Version", {}, {}, "::ffff:10.1.1.1"), "1.010");
  // A path that is no command stays unhandled for a sender off the list too, rather than being
  // answered with an error.
  EXPECT_EQ(Call("/Other", {}, {}, "127.0.0.1"), "<not handled>");
}

TEST_F(AdminCommandsTest, OnlyLoopbackUnlessConfigured) {
  struct Case {
    const char* from;
    bool loopback;
  };
  const Case cases[] = {{"127.0.0.1", true},  {"127.8.9.10", true},      {"::1", true},
                        {"::ffff:127.0.0.1", true}, {"10.0.0.1", false}, {"192.168.1.2", false},
                        {"::ffff:10.0.0.1", false}, {"::2", false},     {"fe80::1", false},
                        {"", false},          {"localhost", false},      {"128.0.0.1", false}};
  for (const auto& c : cases) {
    settings_.adminAllowFrom = {};
    EXPECT_EQ(Call("/Version", {}, {}, c.from), c.loopback ? "1.010" : "VYX_ERROR") << c.from;
    // The star admits any sender, even text that is not an address.
    settings_.adminAllowFrom = {"*"};
    EXPECT_EQ(Call("/Version", {}, {}, c.from), "1.010") << c.from;
  }
  // Refused commands do nothing.
  settings_.adminAllowFrom = {};
  EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=a.html"}, "<script>", "10.0.0.1"),
            "VYX_ERROR");
  // Not even the application folder may appear, so the sender is checked before anything is
  // created.
  EXPECT_FALSE(fs::exists(App("demo")));
}

TEST_F(AdminCommandsTest, UnsafeNamesAreRefusedByEveryCommand) {
  // Two valid applications stand by as witnesses: the end of the test checks that their folders
  // are whole and that no third one appeared.
  Call("/VYXCreateDir", {"HYDWID=demo", "ExecType=create"});
  Call("/VYXCreateDir", {"HYDWID=x", "ExecType=create"});
  // Besides path parts and separators this covers control characters up to 0x1f and 0x7f. The name
  // with a zero byte needs its explicit length, or it would shrink to a valid x. The sequence ..
  // is refused even inside a name.
  const std::string names[] = {"",     ".",      "..",     "a/b",    "a\\b", "c:", "x..y",
                               std::string("x\0y", 3), "x\x01",  "x\x1f", "x\x7f", "\t", "x\n"};
  for (const auto& n : names) {
    // Shown as hex because several names contain unprintable bytes.
    SCOPED_TRACE(util::TextToHex(n));
    EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=" + n, "ExecType=delete"}), "VYX_ERROR");
    EXPECT_EQ(Call("/VYXCreateDir", {"HYDWID=" + n, "ExecType=create"}), "VYX_ERROR");
    EXPECT_EQ(Call("/ClearCache", {"HYDWID=" + n, "ClearType=all"}), "VYX_ERROR");
    EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=" + n, "Filename=a.png"}, "data"), "VYX_ERROR");
    EXPECT_EQ(Call("/UpLoadUIFile", {"HYDWID=demo", "Filename=" + n}, "data"), "VYX_ERROR");
    util::TextList copy{"Source_IP=127.0.0.1", "Source_Port=1", "Source_HYDWID=" + n,
                        "Source_Filename=" + util::TextToHex("a.png"), "Target_HYDWID=" + n,
                        "Target_Filename=" + util::TextToHex(n)};
    EXPECT_EQ(Call("/VYXCopyUIFile", copy), "VYX_ERROR");
  }
  // Nothing outside and no other application was touched.
  for (const char* app : {"demo", "x"})
    for (const char* sub : {"Report", "UIPicture", "TEMP"}) EXPECT_TRUE(fs::is_directory(App(app) / sub));
  // Each directory adds one, so 2 means demo and x and nothing else.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "files" / "SRC")) entries += e.is_directory();
  EXPECT_EQ(entries, 2u);
  EXPECT_TRUE(fs::is_empty(App("demo") / "UIPicture"));
}

// The whole string has to match: a trailing slash, an extra path part, a longer name, other case
// or a missing leading slash all fail.
TEST(IsCommandPath, ExactlyTheSevenCommands) {
  for (const char* p : {"/Version", "/VYXServerUpdate", "/VYXCopyUIFile", "/VYXCreateDir",
                        "/ClearCache", "/RefreshVYXExpand", "/UpLoadUIFile"})
    EXPECT_TRUE(IsCommandPath(p)) << p;
  for (const char* p : {"/", "/version", "/Version/", "/Version/x", "Version", "/files/SRC",
                        "/x/event", "/VYXCreateDir2", ""})
    EXPECT_FALSE(IsCommandPath(p)) << p;
}

TEST(SpawnDetached, StartsWithAnArgumentVector) {
  fs::path out = fs::temp_directory_path() / ("torvan-spawn-" + std::to_string(::getpid()));
  fs::remove(out);
  // The text after -c is the script, sh becomes $0, and the last two become $1 and $2. Were the
  // arguments joined into one shell command, the blank, the semicolon and $(x) would be
  // interpreted instead of arriving as written.
  ASSERT_TRUE(SpawnDetached({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b;$(x)", out.string()}));
  // The child is detached and cannot be waited for, so the test polls for its output, at most 100
  // times 20 ms, or 2 seconds.
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The shell creates the file when it sets up the redirection, before printf writes to it. The
  // pause lets the content arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadFile(out), "a b;$(x)");
  fs::remove(out);
  // A program that cannot be executed must be reported to the caller, not just fail inside the
  // child.
  EXPECT_FALSE(SpawnDetached({"/nonexistent/program"}));
}

TEST(SpawnDetached, RunsTheOpenFileWhateverItsName) {
  fs::path script = fs::temp_directory_path() / ("torvan-spawnfd-" + std::to_string(::getpid()));
  fs::path out = script;
  out += ".out";
  fs::remove(out);
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out.string() << "'\n";
  // The descriptor is close-on-exec, yet the start has to work for a script, which its interpreter
  // reads again after the exec.
  int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A file made by ofstream has no execute permission. Setting it through the descriptor applies
  // it to this very file, whatever the name points to.
  ASSERT_EQ(::fchmod(fd, 0700), 0);
  // Another file under the same name afterwards changes nothing.
  fs::remove(script);
  // Since the old name was removed, this creates a new file. Writing without the removal would
  // truncate the file behind the descriptor.
  std::ofstream(script) << "#!/bin/sh\necho other > '" << out.string() << "'\n";
  // The first entry is only the program's name for itself and no such file has to exist. The
  // second arrives in the script as $1.
  ASSERT_TRUE(SpawnDetached(fd, {"Update.exe", "from the descriptor"}));
  ::close(fd);
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The word "other" here would mean that the program had been looked up by name.
  EXPECT_EQ(ReadFile(out), "from the descriptor");
  fs::remove(out);
  fs::remove(script);
}

}  // namespace
}  // namespace torvan::server
