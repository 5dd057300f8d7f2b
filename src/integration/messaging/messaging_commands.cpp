/*
 * Runs the messaging commands of a logic script. A typical handler reads its arguments from the
 * run, checks that the target control exists, asks for the session's network, and writes the reply
 * into the control by name. Argument and lookup errors are reported through run.Fail and end the
 * handler, while exceptions from the POST calls pass through to the caller. The session's UserList
 * is shared working space: GET and multipart replies and split JSON objects replace its text, and
 * UseMsg sets an entry in it.
 */
#include "integration/messaging/messaging_commands.h"

#include <filesystem>

#include "controls/commands/command_common.h"
#include "controls/values.h"
#include "integration/messaging/qr_code.h"
#include "integration/messaging/session_network.h"
#include "pages/kinds.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/json_scan.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::integration {
namespace {

using controls::detail::FindOnPage;
using controls::detail::kNoTarget;
using controls::detail::PagesOrFail;

constexpr int kDefaultUdpPort = 9012;
constexpr std::string_view kQrFile = "EWM_BDF.BMP";

// The session's network clients, or null after failing the run.
SessionNetwork* NetworkOrFail(logic::Run& run) {
  SessionNetwork* net = run.host().Network();
  // The failure is reported here, so callers just return on null and add no message of their own.
  if (net == nullptr) run.Fail(logic::NotAvailableMessage("outbound HTTP and UDP"));
  return net;
}

// True when the control a reply is written into exists on the run's page; fails the run if not.
bool TargetOrFail(logic::Run& run, pages::PagesHost& host, std::string_view name) {
  if (FindOnPage(host, run, name) != nullptr) return true;
  run.Fail(std::string(kNoTarget) + std::string(name));
  return false;
}

// Takes the control's name, not a pointer, and always addresses the page of the current run.
void Write(logic::Run& run, std::string_view control, std::string_view value) {
  run.host().SetMyCreateControlValue(run.page(), control, value);
}

// Both POSTs: url, fields, control and headers, all substituted, the control checked first.
struct PostArgs {
  std::string url, fields, control, headers;
};
std::optional<PostArgs> PostArgsOrFail(logic::Run& run, pages::PagesHost& host) {
  // Items in a braced list are evaluated left to right, so the arguments are substituted in the
  // order 1 to 4.
  PostArgs a{run.SubstitutedArg(1), run.SubstitutedArg(2), run.SubstitutedArg(3),
             run.SubstitutedArg(4)};
  // Checked before any request goes out, so a POST is not sent when its reply would have nowhere
  // to go. An empty result means the run has already failed.
  if (!TargetOrFail(run, host, a.control)) return std::nullopt;
  return a;
}

}  // namespace

void Cmd_ExecHttpRequest(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  // The control is argument 1 here but argument 3 in the two POST commands.
  const std::string control = run.SubstitutedArg(1);
  const std::string url = run.SubstitutedArg(2);
  const std::string headers = run.SubstitutedArg(3);
  if (!TargetOrFail(run, *host, control)) return;
  SessionNetwork* net = NetworkOrFail(run);
  if (net == nullptr) return;
  // A reference, not a copy: the reply replaces the session's UserList and is still there after
  // the command ends.
  util::TextList& reply = run.session().UserList;
  // Errors do not fail the run here: their message becomes the list's text and is written into the
  // control like a reply.
  net->ExecHttpRequest(reply, url, headers);
  Write(run, control, reply.text());
}

void Cmd_HttpPostCode(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  auto a = PostArgsOrFail(run, *host);
  // Without arguments the network is not asked for, so the run keeps its first failure and one
  // null check covers both cases.
  SessionNetwork* net = a ? NetworkOrFail(run) : nullptr;
  if (net == nullptr) return;
  // A failed request throws out of this call, so the control keeps its old value.
  Write(run, a->control, net->GetHttpPostCode(a->headers, a->url, a->fields));
}

void Cmd_ExecHttpPost(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  auto a = PostArgsOrFail(run, *host);
  SessionNetwork* net = a ? NetworkOrFail(run) : nullptr;
  if (net == nullptr) return;
  util::TextList& reply = run.session().UserList;
  // The list is set only once the whole reply has arrived; if this throws, UserList still holds
  // its earlier text.
  net->ExecHttpPost(reply, a->headers, a->url, a->fields);
  Write(run, a->control, reply.text());
}

void Cmd_SendSMS(logic::Run& run, std::string_view) {
  SessionNetwork* net = NetworkOrFail(run);
  if (net == nullptr) return;
  // The first field is taken as written in the script, without substitution. SendSMS puts
  // "Send_SMS;" in front of the joined text.
  const std::string value = run.Arg(1) + ";" + run.SubstitutedArg(2) + ";" + run.SubstitutedArg(3);
  // A failed send does not fail the run; the script has to compare share value 5 with 99999 to
  // notice it.
  run.session().SetShareValue(5, std::to_string(net->SendSMS(value)));
}

void Cmd_SendUDPServer(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string address = run.SubstitutedArg(1);
  const int port = util::StrToIntDef(run.SubstitutedArg(2), kDefaultUdpPort);
  const std::string data = run.SubstitutedArg(3);
  // Unlike the three arguments before it, the control's name is used without substitution.
  const std::string control = run.Arg(4);
  if (!TargetOrFail(run, *host, control)) return;
  SessionNetwork* net = NetworkOrFail(run);
  if (net == nullptr) return;
  Write(run, control, net->SendUDPServer(address, port, data));
}

void Cmd_UseMsg(logic::Run& run, std::string_view) {
  // ShowWebView takes no argument, so the address is stored under this name in UserList before the
  // call.
  run.session().UserList.setValue("VYX_Picture_FilenameUrl", run.SubstitutedArg(1));
  if (util::Status shown = run.host().ShowWebView(); !shown) run.Fail(shown.error);
}

void Cmd_ExecJSON(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string json = run.SubstitutedArg(1);
  const std::string keys = run.SubstitutedArg(2);
  const std::string names = run.SubstitutedArg(3);
  const std::string mode = run.Arg(4);
  // Any standard exception raised in this block becomes a failed run that quotes the JSON text.
  try {
    // This mode ignores the keys and uses only the first control name, which must belong to a list
    // box.
    if (mode == "3") {
      const std::string name = util::GetItem(names, ",", 1);
      auto* list = pages::AsKind<webui::TUniListBox>(FindOnPage(*host, run, name),
                                                     pages::Kind::ListBox);
      if (list == nullptr) return run.Fail("没有找到数据存放列表控件:" + name);
      util::TextList& objects = run.session().UserList;
      util::SplitJsonObjects(objects, json);
      // The objects are split into UserList first, which therefore holds the same lines as the
      // list box afterwards.
      list->setItems(objects.lines());
      return;
    }
    // Ends at the first empty key, including the one past the end. Keys "a|b" with controls "x,y"
    // write a into x and b into y and stop at n = 3; "a||c" writes only a.
    for (int n = 1;; ++n) {
      const std::string key = util::GetItem(keys, "|", n);
      if (key.empty()) break;
      const std::string value = mode == "0"   ? util::GetJsonValue(key, json)
                                : mode == "1" ? util::GetJsonObject(key, json)
                                : mode == "2" ? util::GetJsonArray(key, json)
                                              : std::string();
      const std::string name = util::GetItem(names, ",", n);
      // Controls are checked one key at a time, so a missing name stops the command with the
      // earlier controls already filled.
      if (FindOnPage(*host, run, name) == nullptr)
        return run.Fail("没有找到数据存放控件:" + name);
      Write(run, name, value);
    }
  } catch (const std::exception&) {
    run.Fail("不是标准的 JSON 数据:" + json);
  }
}

void Cmd_CreateEWM(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string content = run.SubstitutedArg(1);
  const std::string name = run.SubstitutedArg(2);
  webui::Control* image = FindOnPage(*host, run, name);
  if (image == nullptr) return run.Fail("没有找到存放二维码的控件，错误");
  // Decides both how a unique name is made and whether the control receives a file path or an
  // address.
  const bool byFile = pages::IsKind(image, pages::Kind::Picture);
  if (!byFile && !pages::IsKind(image, pages::Kind::FixedPicture))
    return run.Fail("存放二维码的控件不是图片控件，错误");

  // The symbol is made before the folder or file is touched, so a text that cannot be encoded
  // leaves nothing on disk.
  auto symbol = QrPicture(content);
  if (!symbol) throw std::runtime_error(symbol.error());
  std::string file(kQrFile);
  if (run.Arg(3) == "1") {
    // The unique part goes in front, so the name still ends in "EWM_BDF.BMP": derived from the
    // session id for a Picture, from the current time to the millisecond for a FixedPicture.
    file.insert(0, byFile ? controls::GetRandomFileName(image->session().id())
                          : util::FormatDateTime("yyyyMMddHHmmsszzz", util::Now()));
  }
  const logic::SessionState& s = run.session();
  const std::filesystem::path folder = std::filesystem::path(s.SystemPath) / "TEMP";
  std::error_code ec;
  // An existing folder counts as success, and this overload reports file system errors through ec,
  // not by exception.
  std::filesystem::create_directories(folder, ec);
  // One pixel per module, then stretched without smoothing so the modules keep sharp edges.
  const Picture shown = StretchPicture(*symbol, image->width(), image->height());
  controls::detail::WriteFileBytes((folder / file).string(), EncodeBmp(shown));
  // The file is written before the control is pointed at it. A Picture gets "\TEMP\EWM_BDF.BMP",
  // relative to the application folder, and a FixedPicture gets the same file below SystemUrl.
  Write(run, name, byFile ? "\\TEMP\\" + file : s.SystemUrl + "/TEMP/" + file);
}

void BindMessagingCommands(logic::CommandTable& table) {
  using logic::Command;
  table.Bind(Command::ExecHttpRequest, &Cmd_ExecHttpRequest);
  table.Bind(Command::HttpPostCode, &Cmd_HttpPostCode);
  table.Bind(Command::ExecHttpPost, &Cmd_ExecHttpPost);
  table.Bind(Command::SendSMS, &Cmd_SendSMS);
  table.Bind(Command::SendUDPServer, &Cmd_SendUDPServer);
  table.Bind(Command::UseMsg, &Cmd_UseMsg);
  table.Bind(Command::ExecJSON, &Cmd_ExecJSON);
  table.Bind(Command::CreateEWM, &Cmd_CreateEWM);
}

}  // namespace torvan::integration
