/*
 * Runs the server side of the browser push channels by keeping their state as tagged text in the
 * session and adding scripts to the page. The page factory registers a channel through
 * CreateMyWebSocket, which saves its properties and opens a socket. Frames from the browser then
 * enter MyWebSocketMessage, which moves the state and runs control scripts. A lost link enters
 * MyWebSocketLost, which either clears the channel or reopens it from the saved properties.
 * Commands work on the same stored state, so it must be updated before a script that depends on it
 * runs.
 */
#include "integration/push/push_channel.h"

#include "controls/values.h"
#include "integration/push/push_snippets.h"
#include "logic/command_table.h"
#include "logic/entry.h"
#include "logic/session_state.h"
#include "pages/loader.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

// One section shared by the channels, with a name=state line for each of them.
constexpr std::string_view kBegin = "<WebSocket>";
constexpr std::string_view kEnd = "</WebSocket>";

// A channel's own section holds its properties: for "news" it runs from "<news_WebSocket>" to
// "</news_WebSocket>".
std::string SectionBegin(std::string_view name) { return "<" + std::string(name) + "_WebSocket>"; }
std::string SectionEnd(std::string_view name) { return "</" + std::string(name) + "_WebSocket>"; }

// Mind the argument order: SetTaggedValue takes the end tag before the begin tag, while
// GetTaggedValue takes the begin tag first.
void SetState(logic::SessionState& s, std::string_view name, std::string_view state) {
  util::SetTaggedValue(s.TimerLogicalList, name, state, false, "=", kEnd, kBegin);
}

std::string SectionValue(const logic::SessionState& s, std::string_view name, std::string_view key) {
  return util::GetTaggedValue(s.TimerLogicalList, SectionBegin(name), SectionEnd(name), key);
}

// The complete saved properties of a channel, from which a reconnect is built.
util::TextList SectionLines(const logic::SessionState& s, std::string_view name) {
  util::TextList lines;
  util::GetTaggedLines(s.TimerLogicalList, lines, SectionBegin(name), false, "", SectionEnd(name));
  return lines;
}

// Runs a control's script on a page; a failure is shown in an alert.
void RunScript(logic::Host& host, std::string_view control, int page, logic::RunMode mode) {
  logic::RResult r = logic::ExecLogicalSQLString(host, host.PageControlList(page), host.PageContainer(page), page,
                                                 control, mode);
  if (!r.Id) host.ShowAlert(r.Info);
}

// "control;page": runs that control's script as a click on it would.
void ClickSendControl(logic::Host& host, const std::string& entry) {
  std::string control = util::GetItem(entry, ";", 1);
  // Empty when no send has stored an entry yet, or when the send named no control: ";3" has an
  // empty first item and is skipped.
  if (control.empty()) return;
  if (auto ref = host.FindControl(control, logic::StrToIntStrict(util::GetItem(entry, ";", 2))))
    logic::MyButtonOnNormalClick(host, ref->runtimeName);
}

// The server closed the channel: it is not reconnected, and its close control runs once.
void ServerClosed(logic::Host& host, std::string_view name, bool stopHeartbeat) {
  auto& s = host.Session();
  // Written before the scripts, so that the browser's later close report finds "sys_close" and
  // clears the channel instead of reconnecting. The close control may itself reconnect, and a
  // state written after it would undo that.
  SetState(s, name, "sys_close");
  host.AddJavaScript(ServerCloseScript(name, stopHeartbeat));
  std::string control = SectionValue(s, name, "LogicalControl");
  if (control.empty()) return;
  // The page number was added to the properties when the channel was created; it tells which page
  // holds the close control.
  int page = logic::StrToIntStrict(SectionValue(s, name, "DudiviRevuCount"));
  RunScript(host, control, page, logic::kModeClick);
}

}  // namespace

std::string ChannelState(const logic::SessionState& s, std::string_view name) {
  return util::GetTaggedValue(s.TimerLogicalList, kBegin, kEnd, name);
}

void CreateMyWebSocket(logic::Host& host, std::string_view name, const util::TextList& properties, int pageCount,
                       Creation how) {
  // The name becomes part of the section tags and of the browser scripts, so it is checked before
  // either is built.
  if (!IsChannelName(name)) {
    host.ShowAlert(std::string(kBadChannelName) + std::string(name));
    return;
  }
  auto& s = host.Session();
  auto& list = s.TimerLogicalList;
  if (how == Creation::Page) {
    // A channel in a closed state still counts as existing until MyWebSocketLost removes its
    // entries.
    if (!ChannelState(s, name).empty()) return;  // the channel exists: one socket per session
    util::AddTaggedLine(list, std::string(name) + "=connect", kBegin, kEnd);
  } else {
    // A reconnect overwrites the old state and leaves the property section alone.
    SetState(s, name, "connect");
  }
  const logic::PageScope macrosOnly{nullptr, nullptr, -2};
  ChannelTarget t;
  t.name = name;
  t.host = util::Trim(host.ReplaceMyCreateControlValue(macrosOnly, properties.value("ServerIP")));
  t.port = util::Trim(host.ReplaceMyCreateControlValue(macrosOnly, properties.value("ServerPort")));
  t.login = host.ReplaceMyCreateControlValue(macrosOnly, properties.value("LoginName"));
  if (how == Creation::Page) {
    // The properties are saved as written, before substitution, so a reconnect fills in the
    // address and login with the values current at that time.
    util::TextList copy = properties;
    copy.add("DudiviRevuCount=" + std::to_string(pageCount));
    util::InsertTaggedLines(list, copy, SectionBegin(name), SectionEnd(name));
    // The channel is registered but gets no socket. Since the properties are saved by now, a later
    // "connect" can open it.
    if (properties.value("Open") == "0") return;
  }
  if (t.host.empty() || t.port.empty()) {
    host.ShowAlert(kBadAddress);
    return;
  }
  // Requested for every socket opened, reconnects included, instead of being saved with the
  // properties.
  t.token = host.PushLoginToken(t.login);
  host.AddJavaScript(how == Creation::ReconnectLater ? OpenChannelLaterScript(t) : OpenChannelScript(t));
}

void MyWebSocketMessage(logic::Host& host, std::string_view name, std::string_view frame) {
  auto& s = host.Session();
  // Frames of a channel the session does not have (any more) are not acted on.
  if (!IsChannelName(name) || ChannelState(s, name).empty()) return;
  // The "Sys_" frames handled here are control messages from the server; everything else is
  // treated as a user message in the last branch.
  if (frame == "Sys_Login_OK") {
    host.AddJavaScript(HeartbeatScript(name));
    // "open" is the one state in which Cmd_SendWebSocket accepts a message.
    SetState(s, name, "open");
  } else if (frame == "Sys_WaitFor_Connect") {
    // The state must be "wait" for MyWebSocketLost to ignore the socket's own close; the script
    // added next supplies the time-out that ends the waiting.
    SetState(s, name, "wait");
    host.AddJavaScript(WaitTimeoutScript(name));
  } else if (frame == "Sys_Login_Fail") {
    SetState(s, name, "loginfail");
  } else if (frame == "Sys_Close_Connect") {
    ServerClosed(host, name, true);
  } else if (frame == "Sys_Send_OK") {
    // SendOK and SendFail hold "control;page" entries written by Cmd_SendWebSocket.
    ClickSendControl(host, SectionValue(s, name, "SendOK"));
  } else if (frame == "Sys_Send_Fail" || frame == "Sys_Send_NoName") {
    ClickSendControl(host, SectionValue(s, name, "SendFail"));
  } else {
    // For the frame "ann<p>x<c>hello", the second <p> item is "x<c>hello" and its second <c> item
    // is "hello"; the first <p> item, "ann", becomes the Name value.
    std::string info = util::GetItem(util::GetItem(frame, "<p>", 2), "<c>", 2);
    // Both values are stored before a script runs, so the channel's script or its close control
    // can read them.
    s.ShareValueData.setValue("WebSocketMessage.Name", util::GetItem(frame, "<p>", 1));
    s.ShareValueData.setValue("WebSocketMessage.Info", info);
    // A close may also arrive as the text of a message; it ends the channel in the same way, but
    // without asking for the heartbeat to be stopped.
    if (info == "Sys_Close_Connect") return ServerClosed(host, name, false);
    int page = logic::StrToIntStrict(SectionValue(s, name, "DudiviRevuCount"));
    // The channel's name is also the name of the control whose script handles the message.
    RunScript(host, name, page, logic::kModeWebSocket);
  }
}

void MyWebSocketLost(logic::Host& host, std::string_view name, std::string_view info) {
  if (!IsChannelName(name)) return;
  auto& s = host.Session();
  std::string state = ChannelState(s, name);
  // After an intended close both the properties and the state line go, which lets a page register
  // the name afresh. Other states, "loginfail" included, go on towards a reconnect.
  if (state.empty() || state == "sys_close" || state == "user_close") {
    util::DeleteTaggedLines(s.TimerLogicalList, SectionBegin(name), SectionEnd(name));
    util::DeleteTaggedValue(s.TimerLogicalList, name, kBegin, "=", kEnd);
    return;
  }
  // While waiting, the socket's own close is not the end: the wait timer decides.
  if (state == "wait" && info.empty()) return;
  // Copied out of the session first, because CreateMyWebSocket changes the list they come from.
  util::TextList lines = SectionLines(s, name);
  int page = static_cast<int>(util::StrToIntDef(lines.value("DudiviRevuCount"), 0));
  // The wait timer has already waited; a lost link waits a little before its new socket.
  CreateMyWebSocket(host, name, lines, page, info == "timeout" ? Creation::Reconnect : Creation::ReconnectLater);
}

void Cmd_SendWebSocket(logic::Run& run, std::string_view) {
  const std::string receiver = run.SubstitutedArg(1), sendType = run.Arg(2), name = run.SubstitutedArg(3);
  if (receiver.empty() || sendType.empty()) return run.Fail(std::string(kNoReceiver));
  auto& s = run.session();
  // The name is tested first, as it is used to build section tags further down.
  if (!IsChannelName(name) || ChannelState(s, name) != "open") return run.Fail(std::string(kChannelNotOpen) + name);
  const std::string page = std::to_string(run.PageCount());
  // Stored before the message goes out, so the server's answer finds it. With control "btnOk" on
  // page 3 the entry is "btnOk;3", the form ClickSendControl splits. The entry belongs to the
  // channel, not to a single message.
  util::SetTaggedValue(s.TimerLogicalList, "SendOK", run.SubstitutedArg(5) + ";" + page, true, "=", SectionEnd(name),
                       SectionBegin(name));
  util::SetTaggedValue(s.TimerLogicalList, "SendFail", run.SubstitutedArg(6) + ";" + page, true, "=",
                       SectionEnd(name), SectionBegin(name));
  run.host().AddJavaScript(ChannelSendScript(name, sendType, receiver, run.SubstitutedArg(4)));
}

void Cmd_SetWebSocket(logic::Run& run, std::string_view) {
  const std::string name = run.SubstitutedArg(1), op = run.Arg(2);
  auto& s = run.session();
  const std::string state = ChannelState(s, name);
  if (op == "close") {
    if (state.empty() || !IsChannelName(name)) return;
    // Only the state changes here. The entries stay until the browser reports the close, when
    // MyWebSocketLost sees "user_close" and removes them.
    SetState(s, name, "user_close");
    run.host().AddJavaScript(ChannelCloseScript(name));
  } else if (op == "connect") {
    // The address comes from the saved properties, so this also works for a channel created with
    // Open=0.
    util::TextList lines = SectionLines(s, name);
    CreateMyWebSocket(run.host(), name, lines, static_cast<int>(util::StrToIntDef(lines.value("DudiviRevuCount"), 0)),
                      Creation::Reconnect);
  } else if (op == "status") {
    const std::string target = run.SubstitutedArg(3);
    pages::PagesHost* pages = pages::PagesOrFail(run);
    if (pages == nullptr) return;
    // An empty state means the session has no such channel; the script sees that as "none".
    if (!controls::SetMyCreateControlValueEx(*pages, state.empty() ? "none" : state, target, run.PageCount()))
      run.Fail("没有找到数据存放控件" + target);
  }
}

void BindPushCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::SendWebSocket, &Cmd_SendWebSocket);
  table.Bind(logic::Command::SetWebSocket, &Cmd_SetWebSocket);
  table.Bind(logic::Command::SendWebInfo, &Cmd_SendWebInfo);
}

// Ties channel creation to page building: the control's design name becomes the channel name, and
// its property lines are collected into the list that CreateMyWebSocket saves.
void RegisterPushChannelFactory(pages::FactoryRegistry& registry) {
  registry.add(pages::Kind::PushChannel, [](pages::FactoryArgs& a) -> webui::Control* {
    util::TextList properties;
    for (const auto& line : a.properties) properties.add(line);
    CreateMyWebSocket(a.ctx.host.Logic(), a.designName, properties, logic::StrToIntStrict(a.pageCount),
                      Creation::Page);
    // No web control is built; the channel consists of session entries and browser code.
    return nullptr;
  });
}

}  // namespace torvan::integration
