#pragma once
// The browser push channels: named channels (controls of kind 30) and the simple send channel.
// The sockets live in the browser; the runtime keeps each named channel's state in the session's
// TimerLogicalList ("<WebSocket>" holds name=state, "<" + name + "_WebSocket>" the control's
// property lines), injects the browser code, and handles what the browser reports back.
//
// What "SendWebSocket(" does on a channel that is not open: it fails at once with
// kChannelNotOpen + the channel name, so the script stops with a message and nothing waits.

#include <string>
#include <string_view>

#include "logic/host.h"
#include "logic/run.h"
#include "util/text_list.h"

namespace torvan::logic {
class CommandTable;
}
namespace torvan::pages {
class FactoryRegistry;
}

namespace torvan::integration {

inline constexpr std::string_view kBadAddress = "创建推送服务器 IP 或者 端口 错误";
inline constexpr std::string_view kNoReceiver = "推送消息,接收方名字和发送类型不能为空";
inline constexpr std::string_view kChannelNotOpen = "推送通道没有连接: ";
inline constexpr std::string_view kBadChannelName = "推送通道的名字只能由字母、数字和下划线组成: ";

// The state of a named channel ("connect", "open", "wait", "loginfail", "sys_close",
// "user_close"); empty when the session has no such channel.
std::string ChannelState(const logic::SessionState& s, std::string_view name);

enum class Creation {
  Page,            // the control is created with its page
  Reconnect,       // "SetWebSocket(" connect: a new socket at once
  ReconnectLater,  // the link was lost: a new socket after kReconnectDelayMs
};
// Create_MyWebSocket: registers the channel (Page: once per session and name) and opens its
// socket unless "Open" is "0".
void CreateMyWebSocket(logic::Host& host, std::string_view name, const util::TextList& properties,
                       int pageCount, Creation how);

// Browser events of the named channels.
void MyWebSocketMessage(logic::Host& host, std::string_view name, std::string_view frame);
// "MyWebSocketClose", "MyWebSocketDisconnect", "MyWebSocketError"; `info` is WSInfo.
void MyWebSocketLost(logic::Host& host, std::string_view name, std::string_view info);

// Browser events of the simple channel.
void MyWeb1SocketStart(logic::Host& host);
void MyWeb1SocketEnd(logic::Host& host);
void MyWeb1SocketSendFail(logic::Host& host);

// Command: SendWebSocket(receiver;send type;channel;message;success control;failure control)
// Arguments: receiver - login name of the receiver; send type - e.g. "Single"; channel - the name
//            of an open channel control; message - the text; success control, failure control -
//            controls whose scripts run when the server confirms or refuses the message (all but
//            the send type substituted)
// Effect: sends the message on the channel. Fails when receiver or send type is empty, and at
//         once when the channel is not open (the message is not kept).
void Cmd_SendWebSocket(logic::Run& run, std::string_view text);

// Command: SetWebSocket(channel;operation;target)
// Arguments: channel - a channel control's name (substituted); operation - "close", "connect" or
//            "status"; target - the control that receives the state (substituted)
// Effect: close closes the channel for good; connect opens it again (also one created with
//         Open=0); status writes its state ("none" when there is no such channel) into target.
void Cmd_SetWebSocket(logic::Run& run, std::string_view text);

// Command: SendWebInfo(host;port;receiver;message;success control;failure control;idle seconds)
// Arguments: host, port - the push server; receiver - the login name the message goes to;
//            message - the text; success control, failure control - controls whose scripts run
//            per message; idle seconds - how long the socket stays open after the last message
//            (default 30) (all but the idle seconds substituted)
// Effect: queues the message; when the script ends, the browser sends the queued messages one
//         after another over one socket. A failed message drops the rest of the queue.
void Cmd_SendWebInfo(logic::Run& run, std::string_view text);

void BindPushCommands(logic::CommandTable& table);
void RegisterPushChannelFactory(pages::FactoryRegistry& registry);

}  // namespace torvan::integration
