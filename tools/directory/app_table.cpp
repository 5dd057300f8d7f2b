/*
 * Looks up and registers applications in an INI-style text file, and turns a request target into a
 * reply text. HandleRequest splits the query into a map, then either finds a section and joins
 * some of its values, or checks the parameters and appends a new section. The first field of a
 * reply is VYX_OK or VYX_ERROR, so a failed request still gets an answer. One mutex covers reading
 * and appending, and nothing is cached between calls.
 */
#include "directory/app_table.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "directory/register_key.h"
#include "util/codec.h"
#include "util/text.h"

namespace torvan::directory {

namespace {
constexpr std::string_view kOk = "VYX_OK";
constexpr std::string_view kSep = "<p>";

std::string Fail(std::string_view why) { return "VYX_ERROR" + std::string(kSep) + std::string(why); }

std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += kSep;
    out += fields[i];
  }
  return out;
}

// The loop runs over a, the caller's guess, and a length mismatch is noted in diff beforehand:
// "ab" against "abc" agrees in both bytes compared but starts with diff = 1 and so fails.
bool SameSecret(std::string_view a, std::string_view b) {
  // Compares every byte so that the time taken does not tell how much of a guess was right.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
  return diff == 0;
}

}  // namespace

// Limiting the characters keeps ']' and line breaks out of the [section] header that add() writes.
bool ValidAppId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (unsigned char c : id)
    if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
  return true;
}

// The caller must hold mutex_. A file that cannot be opened and a missing section both give
// nullopt, while a section without entries gives an empty list.
std::optional<util::TextList> AppTable::findLocked(std::string_view app) const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  util::TextList lines(ss.str());
  std::optional<util::TextList> found;
  bool inside = false;
  for (const auto& raw : lines) {
    std::string line = util::Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (found && inside) break;  // the first section of that name counts
      // Strips the brackets: "[demo]" has 6 characters, so substr(1, 4) gives "demo".
      inside = util::SameText(line.substr(1, line.size() - 2), app);
      if (inside) found.emplace();
      continue;
    }
    if (inside) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      found->add(util::Trim(line.substr(0, eq)) + "=" + util::Trim(line.substr(eq + 1)));
    }
  }
  return found;
}

std::optional<util::TextList> AppTable::find(std::string_view app) const {
  std::lock_guard lock(mutex_);
  return findLocked(app);
}

bool AppTable::add(std::string_view app, const util::TextList& values, std::string& error) {
  std::lock_guard lock(mutex_);
  // The look-up and the append share one lock, so two calls cannot both add the same name. It has
  // to be findLocked, because find() would lock the non-recursive mutex again.
  if (findLocked(app)) {
    error = "application " + std::string(app) + " already exists";
    return false;
  }
  // The leading line break puts the header on a line of its own even when a hand-edited file does
  // not end with one.
  std::string text = "\n[" + std::string(app) + "]\n";
  for (const auto& l : values) text += l + "\n";
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << text;
  // Flushing first lets the test below see a failed write as well as a failed open.
  out.flush();
  if (!out) {
    error = "cannot write the application table";
    return false;
  }
  return true;
}

std::optional<std::string> HandleRequest(AppTable& table, std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (path != "/HYDWID") return std::nullopt;
  std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view();
  std::map<std::string, std::string> q;  // first occurrence of a key wins
  std::size_t pos = 0;
  // With "a=1&" the second turn starts at pos 4, equal to the size, finds an empty item and skips
  // the break at the bottom; pos is then 5, which ends the loop.
  while (pos <= query.size() && !query.empty()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view item = query.substr(pos, amp - pos);
    pos = amp + 1;
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    try {
      std::string k = util::UrlDecodeUTF8(item.substr(0, eq));
      std::string v = eq == std::string_view::npos ? "" : util::UrlDecodeUTF8(item.substr(eq + 1));
      q.emplace(std::move(k), std::move(v));
    } catch (const std::exception&) {
      return Fail("malformed query");
    }
    if (amp == query.size()) break;
  }
  auto arg = [&](const char* k) { return q.count(k) ? q[k] : std::string(); };
  std::string function = arg("Function");
  std::string id = arg("HYDWID");

  if (function == "get_app_all_info" || function == "get_app_conn_info") {
    auto app = ValidAppId(id) ? table.find(id) : std::nullopt;
    if (!app) return Fail("unknown application " + id);
    auto v = [&](const char* k) { return app->value(k); };
    if (function == "get_app_conn_info") {
      if (!SameSecret(arg("Password"), v("DbPassword"))) return Fail("wrong password for application " + id);
      // Fields are told apart by position alone, so their order matters and an empty value still
      // keeps its place.
      return Join({std::string(kOk), v("DbHost"), v("DbPort"), v("DataServerIP"), v("DataServerPort"), v("DbType")});
    }
    std::string kind = arg("VYX_WebApp_Request");
    if (kind == "VYX_WEBAPP_MOBILE_LOGIN")
      return Join({std::string(kOk), id, v("DbHost"), v("DbPort"), v("DataServerIP"), v("DataServerPort"),
                   v("WebServerIP"), v("WebServerPort"), v("DbPassword"), v("DbType"), v("PageCacheMode")});
    if (kind == "VYX_WEBAPP_MOBILE_COPYVYXSYSTEM")
      return Join({std::string(kOk), id, v("HYDWSM"), v("DataServerIP"), v("DataServerPort"), v("WebServerIP"),
                   v("WebServerPort"), v("DbPassword"), v("DbType")});
    return Fail("unknown request kind " + kind);
  }
  if (function == "create_vyx_app") {
    // Tested before the id and the table, so a wrong password gets the same reply whether or not
    // the application exists.
    if (!table.registerKeyHash().empty() && !CheckRegisterKey(table.registerKeyHash(), arg("RegisterKey")))
      return Fail("wrong registration password");
    if (!ValidAppId(id)) return Fail("invalid application id");
    static const std::pair<const char*, const char*> kKeys[] = {
        {"SqlServerIP", "DbHost"},        {"SqlServerPort", "DbPort"},     {"DataServerIP", "DataServerIP"},
        {"DataServerPort", "DataServerPort"}, {"WebServerIP", "WebServerIP"}, {"WebServerPort", "WebServerPort"},
        {"Password", "DbPassword"},       {"HYDWSM", "HYDWSM"},             {"AppUserName", "AppUserName"},
        {"AppUserTel", "AppUserTel"},     {"RunType", "RunType"},           {"AppMakerName", "AppMakerName"},
        {"AppMakerTel", "AppMakerTel"},   {"AppMaintenanceName", "AppMaintenanceName"},
        {"AppMaintenanceTel", "AppMaintenanceTel"}, {"HYDWType", "HYDWType"}};
    util::TextList values;
    for (const auto& [param, key] : kKeys) {
      std::string v = arg(param);
      // Each value becomes one line of the table. A decoded %0A would otherwise start a new line
      // there, which could be read as another entry or section.
      if (v.find_first_of("\r\n") != std::string::npos) return Fail(std::string("line break in ") + param);
      values.add(std::string(key) + "=" + v);
    }
    values.add("DbType=MSSQL");
    values.add("PageCacheMode=2");
    std::string error;
    if (!table.add(id, values, error)) return Fail(error);
    return std::string(kOk);
  }
  return Fail("unknown function " + function);
}

}  // namespace torvan::directory
