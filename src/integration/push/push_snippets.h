#pragma once
// The browser code of the push channels. Every value placed in a string literal is escaped for
// that literal (for both literals where one string sits inside another), and the channel name,
// which the code uses as a global variable, must be a plain identifier (IsChannelName), so no
// name, address or message can change the code around it.

#include <string>
#include <string_view>

namespace torvan::integration {

// Letters, digits, "_" and "$" (and non-ASCII letters), not starting with a digit, at most 64
// bytes: a name the browser code can use as a variable.
bool IsChannelName(std::string_view name);

struct ChannelTarget {
  std::string name;   // N
  std::string host, port, login;
  std::string token;  // login token for the address; empty: none
};

// Opens the socket of channel N: an earlier socket of N is closed quietly first (its handlers
// detached, so it reports nothing more), then the new one logs in when it opens and reports its
// frames, its close and its error. The error handler marks the channel's own socket and detaches
// its close handler, so a lost link is reported once.
std::string OpenChannelScript(const ChannelTarget& t);
// The same, some seconds later: a link that keeps failing does not reconnect in a tight loop.
// The pending reopen is kept in N + "_Reopen", so that a script closing the channel meanwhile
// cancels it.
std::string OpenChannelLaterScript(const ChannelTarget& t);
inline constexpr int kReconnectDelayMs = 3000;

// After "Sys_Login_OK": one heartbeat timer per channel, restarted on every login.
std::string HeartbeatScript(std::string_view n);
// After "Sys_WaitFor_Connect": the close handling with WSInfo "timeout" in 30 s.
std::string WaitTimeoutScript(std::string_view n);
// A server close: the socket closes and is forgotten; `stopHeartbeat` also stops its timer.
std::string ServerCloseScript(std::string_view n, bool stopHeartbeat);
// N.send("type<p>receiver<p>N<c>message")
std::string ChannelSendScript(std::string_view n, std::string_view sendType, std::string_view receiver,
                              std::string_view message);
// A script closes the channel: a pending reopen is cancelled, the socket closed.
std::string ChannelCloseScript(std::string_view n);

// The simple channel (ws1 and its countdown belong to the main page's own script).
struct SimpleEntry {
  std::string host, port, login, tag, message, okControl, failControl, pageCount;
  int idleSeconds = 30;
};
std::string SimpleStartScript(const SimpleEntry& e);
std::string SimpleNextScript(const SimpleEntry& e);
inline constexpr std::string_view kSimpleCloseScript = "ws1.close();ws1 = null;";
inline constexpr std::string_view kSimpleStartRequest = "ajaxRequest(MainForm.window,'MyWeb1SocketStart',[],true);";

}  // namespace torvan::integration
