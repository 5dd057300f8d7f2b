// Fuzz target of the event endpoint: the input is one raw HTTP request. It is read by Beast's
// parser with the web server's limits; a POST to /x/event has its body read as an event request,
// and the event is delivered to a session of the real server module (its start-up hooks and the
// main page's event table) whose slot 1 holds a page with one control of every kind. No socket and
// no browser; the directory and data-server addresses point at a closed loopback port, so calls
// that need them fail at once.
#include <boost/beast/http.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "pages/loader.h"
#include "pages/page_definition.h"
#include "pages/page_state.h"
#include "server/server_module.h"
#include "server/session_objects.h"
#include "util/log.h"
#include "webui/event_request.h"
#include "webui/test_env.h"

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using namespace torvan;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Stack {
 public:
  Stack() {
    root_ = fs::temp_directory_path() / ("torvan-fuzz-" + std::to_string(::getpid()));
    for (const char* sub : {"Report", "UIPicture", "TEMP"})
      fs::create_directories(root_ / "files" / "SRC" / "fuzz" / sub);
    const fs::path ini = root_ / "Config.ini";
    std::ofstream(ini) << "MPort=0\nServerRoot=" << root_.string()
                       << "\nDirectoryUrl=http://127.0.0.1:1\nDataServerHost=127.0.0.1\n"
                          "CachePassPhrase=FuzzCachePass15\n";
    util::SetLogLevel(util::LogLevel::Off);
    auto settings = server::LoadServerSettings(ini);
    if (!settings) std::abort();
    server::ApplyProcessSettings(*settings);
    module_ = std::make_unique<server::TUniServerModule>(std::move(*settings));
    config_ = module_->WebConfig();
    module_->UniGUIServerModuleBeforeInit(config_);
    hooks_ = module_->WebHooks();
    page_ = ReadFile(fs::path(TORVAN_SOURCE_DIR) / "tests/fixtures/pages/every_kind.txt");
    Fresh();
  }
  ~Stack() {
    env_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  webui::TestEnv& env() {
    if (env_->session().ended()) Fresh();
    return *env_;
  }

 private:
  // A started session with the fixture page built into slot 1, as the application opening
  // leaves it.
  void Fresh() {
    env_.reset();
    util::TextList url;
    url.add("HYDWID=fuzz");
    env_ = std::make_unique<webui::TestEnv>(config_, hooks_, url);
    env_->boot();
    env_->screen(390, 844);
    auto& s = env_->session();
    if (s.ended()) return;
    auto& o = server::Objects(s);
    auto& pg = o.form.pages;
    pages::CreateSlotContainers(o.host, s.mainWindow());
    pg.OpenListBox[1] = pages::PageDefinition(page_);
    pages::EnsureSectioned(pg.OpenListBox[1]);
    pages::SetScrollBox(pg, 1, "FuzzPage", 2);
    if (auto* box = pg.OpenScrollBox[1]) pages::CreateMyWebPage(o.host, "1", *box, pg.OpenListBox[1], false);
    // Past the start-up steps: a stray start event must not reach for the directory.
    o.module.state.UserList.setValue("Start", "5");
    env_->takeOps();
  }

  fs::path root_;
  std::unique_ptr<server::TUniServerModule> module_;
  webui::ServerConfig config_;
  webui::Hooks hooks_;
  std::string page_;
  std::unique_ptr<webui::TestEnv> env_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stack stack;
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(1024 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_done()) return 0;
  const auto& req = parser.get();
  if (req.method() != http::verb::post || req.target() != "/x/event") return 0;
  auto rq = webui::ParseEventRequest(req.body());
  if (!rq) return 0;
  stack.env().raw(rq->event);
  return 0;
}
