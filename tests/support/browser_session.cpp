/*
 * Opens a session by lifting the JSON given to Torvan.boot out of the start page, then posts
 * events under the session id found there. The ops of the boot page and of each reply go through
 * take(), which extends the history, notes the end of the session and queues the ajaxRequest calls
 * found in js ops. Queued calls wait there until follow() sends them, oldest first.
 */
#include "support/browser_session.h"

#include <regex>
#include <stdexcept>

#include "support/http_client.h"

namespace torvan::testing {

BrowserSession::BrowserSession(int port, const std::string& query) : port_(port) {
  HttpReply boot = HttpCall(port, "GET", "/?" + query);
  static const std::regex kBoot(R"(Torvan\.boot\((\{.*\})\);</script>)");
  std::smatch m;
  if (boot.status != 200 || !std::regex_search(boot.body, m, kBoot))
    throw std::runtime_error("no boot page: " + std::to_string(boot.status) + " " + boot.body);
  auto j = nlohmann::json::parse(m[1].str());
  id_ = j["s"].get<std::string>();
  theme_ = j.value("theme", "");
  take(j["ops"]);
}

nlohmann::json BrowserSession::event(const std::string& name, const std::vector<std::string>& params,
                                     const std::string& window, const std::string& control) {
  nlohmann::json rq = {{"s", id_}, {"w", window}, {"c", nullptr}, {"e", name},
                       {"p", params}, {"v", nlohmann::json::object()}};
  if (!control.empty()) rq["c"] = control;
  HttpReply r = HttpCall(port_, "POST", "/x/event", rq.dump(), "application/json",
                         {{"X-Torvan-Session", id_}});
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("bad reply: " + r.body);
  take(j["ops"]);
  return j["ops"];
}

void BrowserSession::take(const nlohmann::json& ops) {
  // For ajaxRequest(MainForm.window,'go',['a=1','b=2']) group 1 is go and group 2 the raw list,
  // which kParam then splits into a=1 and b=2.
  static const std::regex kAjax(R"(ajaxRequest\(MainForm\.window,\s*['"]([^'"]+)['"],\s*\[([^\]]*)\])");
  static const std::regex kParam(R"(['"]([^'"]*)['"])");
  for (const auto& op : ops) {
    history_.push_back(op);
    if (op["op"] == "end") {
      ended_ = true;
      endHtml_ = op["html"];
    }
    if (op["op"] != "js") continue;
    std::string code = op["code"];
    for (std::sregex_iterator it(code.begin(), code.end(), kAjax), end; it != end; ++it) {
      std::vector<std::string> params;
      // The inner iterators point into this string, so it needs a name that outlives their loop.
      std::string list = (*it)[2];
      for (std::sregex_iterator p(list.begin(), list.end(), kParam); p != end; ++p)
        params.push_back((*p)[1]);
      pendingAjax_.emplace_back((*it)[1], params);
    }
  }
}

}  // namespace torvan::testing
