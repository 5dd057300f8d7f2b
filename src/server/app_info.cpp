/*
 * Prepares what a session needs at its start: the directory's reply split into fields, a cached
 * copy of such information on disk, and the parameters of the first URL. The cache functions are a
 * pair and need the same pass phrase, since loading treats anything it cannot recognise as no
 * cache. The reply and URL parsers keep no state.
 */
#include "server/app_info.h"

#include <fstream>
#include <sstream>

#include "util/codec.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::server {

AppInfo ParseAppInfo(std::string_view reply) {
  auto field = [&](int n) { return util::GetItem(reply, "<p>", n); };
  AppInfo a;
  a.status = field(1);
  a.dbHost = field(3);
  a.dbPort = field(4);
  a.dataServerIp = field(5);
  a.dataServerPort = field(6);
  a.dbPassword = field(9);
  a.dbType = field(10);
  // Text that is not an integer, or a missing field, falls back to mode 2.
  a.vyxMode = util::StrToIntDef(field(11), 2);
  return a;
}

util::TextList LoadAppInfoCache(const std::filesystem::path& file, const std::string& passPhrase) {
  util::TextList list;
  std::ifstream in(file, std::ios::binary);
  if (!in) return list;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string b64 = util::Trim(buf.str());
  if (b64.empty()) return list;
  try {
    std::string cipher = util::Base64DecodeByteText(b64);
    list.setText(util::Trim(util::DesDecryptText(cipher, passPhrase, passPhrase)));
  } catch (const std::exception&) {
    list.clear();
  }
  // Another pass phrase deciphers to noise rather than failing; noise is no cache, and keeping it
  // would stop the fresh information from being written over it.
  for (std::size_t i = 0; i < list.count(); ++i) {
    // A line without "=" is compared whole, and a single unknown name discards the entire list.
    std::string_view line = list[i];
    std::string_view name = line.substr(0, line.find('='));
    if (name != "UseCatcheData" && name != "VYX_APP_Info") {
      list.clear();
      break;
    }
  }
  return list;
}

bool SaveAppInfoCache(const util::TextList& list, const std::filesystem::path& file,
                      const std::string& passPhrase, bool encipher) {
  std::string content;
  // Enciphering comes before the file is opened, because opening truncates it; if enciphering
  // fails, the old cache stays as it was.
  try {
    content = encipher ? util::DesEncryptTextToBase64(list.text(), passPhrase, passPhrase)
                       : list.text();
  } catch (const std::exception&) {
    return false;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

StartParameters ReadStartParameters(const std::vector<std::pair<std::string, std::string>>& query,
                                    const std::string& defaultHydwid) {
  StartParameters p;
  bool zuv = false;
  std::string hydwid, pageName;
  // Code may follow the parameters it affects, so it is looked for in a pass of its own.
  for (const auto& [name, value] : query) {
    if (name == "Code" && value == "ZUV") zuv = true;
  }
  for (const auto& [name, raw] : query) {
    std::string value = zuv ? util::HexToText(raw) : raw;
    // The first non-empty HYDWID and PageName win and are kept raw, whereas a repeated GetValue1
    // or GetValue2 takes the last value. Both names also reach shareValueData, converted there:
    // with Code=ZUV, PageName=41 is added as "PageName=A".
    if (name == "HYDWID" && hydwid.empty()) hydwid = raw;
    if (name == "PageName" && pageName.empty()) pageName = raw;
    if (name == "GetValue1") {
      p.getValue1 = value;
    } else if (name == "GetValue2") {
      p.getValue2 = value;
    } else {
      p.shareValueData.add(name + "=" + value);
    }
  }
  p.hydwid = hydwid.empty() ? defaultHydwid : hydwid;
  // The page name always travels in hex form, whatever "Code" says; a name that is not hex
  // decodes to the empty name (which no page has).
  p.pageName = pageName.empty() ? std::string("MainPage") : util::HexToText(pageName);
  return p;
}

}  // namespace torvan::server
