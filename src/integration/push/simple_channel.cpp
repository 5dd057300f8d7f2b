// The simple send channel: a queue of one-shot messages in Web1SendInfoList, sent by the browser
// over one shared socket (ws1) after the script that queued them has ended.

#include <vector>

#include "integration/push/push_channel.h"
#include "integration/push/push_snippets.h"
#include "logic/entry.h"
#include "logic/session_state.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

// A queue entry holds nine items joined by the argument separator. Each item is kept as hex
// text, so a substituted value holding the separator cannot shift the items after it (and turn a
// message into the name of the control that runs).
std::string EncodeEntry(const std::vector<std::string>& items, std::string_view separator) {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) line += separator;
    line += util::TextToHex(items[i]);
  }
  return line;
}

SimpleEntry DecodeEntry(std::string_view line, std::string_view separator) {
  auto item = [&](int n) { return util::HexToText(util::GetItem(line, separator, n)); };
  SimpleEntry e;
  e.host = item(1);
  e.port = item(2);
  e.login = item(3);
  e.tag = item(4);
  e.message = item(5);
  e.okControl = item(6);
  e.failControl = item(7);
  e.pageCount = item(8);
  e.idleSeconds = util::StrToIntDef(item(9), 30);
  return e;
}

void Click(logic::Host& host, const std::string& control, const std::string& page) {
  if (control.empty()) return;
  if (auto ref = host.FindControl(control, logic::StrToIntStrict(page)))
    logic::MyButtonOnNormalClick(host, ref->runtimeName);
}

}  // namespace

void Cmd_SendWebInfo(logic::Run& run, std::string_view) {
  std::string idle = util::Trim(run.Arg(7));
  // The count is placed in the browser code as a number: anything else takes the default.
  auto seconds = util::TryStrToInt(idle);
  if (!seconds || *seconds < 0 || *seconds > 86400) idle = "30";
  auto& s = run.session();
  s.Web1SendInfoList.add(EncodeEntry({run.SubstitutedArg(1), run.SubstitutedArg(2), run.SubstitutedArg(3), "none",
                                      run.SubstitutedArg(4), run.SubstitutedArg(5), run.SubstitutedArg(6),
                                      std::to_string(run.PageCount()), idle},
                                     s.LogicalVarCh));
}

void MyWeb1SocketStart(logic::Host& host) {
  auto& s = host.Session();
  if (s.Web1SendInfoList.empty()) return;
  host.AddJavaScript(SimpleStartScript(DecodeEntry(s.Web1SendInfoList[0], s.LogicalVarCh)));
}

void MyWeb1SocketEnd(logic::Host& host) {
  auto& s = host.Session();
  if (s.Web1SendInfoList.empty()) return;
  SimpleEntry done = DecodeEntry(s.Web1SendInfoList[0], s.LogicalVarCh);
  s.Web1SendInfoList.erase(0);
  Click(host, done.okControl, done.pageCount);
  if (s.Web1SendInfoList.empty()) {
    host.AddJavaScript(kSimpleCloseScript);
  } else {
    host.AddJavaScript(SimpleNextScript(DecodeEntry(s.Web1SendInfoList[0], s.LogicalVarCh)));
  }
}

void MyWeb1SocketSendFail(logic::Host& host) {
  auto& s = host.Session();
  if (s.Web1SendInfoList.empty()) return;
  SimpleEntry failed = DecodeEntry(s.Web1SendInfoList[0], s.LogicalVarCh);
  s.Web1SendInfoList.clear();
  Click(host, failed.failControl, failed.pageCount);
}

}  // namespace torvan::integration
