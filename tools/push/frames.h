#pragma once
// The frames of the push protocol: what a client may send, what the server answers, and the text
// a receiver gets. Pure functions, so that every client text can be checked without a socket.

#include <string>
#include <string_view>

namespace torvan::push {

// Server replies.
inline constexpr std::string_view kLoginOk = "Sys_Login_OK";
inline constexpr std::string_view kWaitForConnect = "Sys_WaitFor_Connect";
inline constexpr std::string_view kLoginFail = "Sys_Login_Fail";
inline constexpr std::string_view kCloseConnect = "Sys_Close_Connect";
inline constexpr std::string_view kSendOk = "Sys_Send_OK";
inline constexpr std::string_view kSendFail = "Sys_Send_Fail";
inline constexpr std::string_view kSendNoName = "Sys_Send_NoName";

// Client frames.
inline constexpr std::string_view kLogin = "MyWebSocket_Login";
inline constexpr std::string_view kSimpleSend = "MyWebSocket_SimpleSend";
inline constexpr std::string_view kHeartbeat = "Heart_Message";

// Longest login name in bytes.
inline constexpr std::size_t kMaxNameBytes = 128;

enum class FrameKind {
  Invalid,     // anything else: answered with kSendFail
  Login,       // "MyWebSocket_Login<p>" name "<p>" mode
  Heartbeat,   // "Heart_Message"
  Message,     // send type "<p>" receiver "<p>" channel "<c>" message
  SimpleSend,  // "MyWebSocket_SimpleSend<p>" receiver "<p>" tag ("open"|"send") "<c>" message
};

struct ClientFrame {
  FrameKind kind = FrameKind::Invalid;
  std::string name;      // Login: the login name (not yet checked); Message, SimpleSend: the receiver
  std::string mode;      // Login: the login mode ("Single")
  std::string sendType;  // Message
  std::string body;      // Message: everything after the receiver; SimpleSend: the message
  std::string tag;       // SimpleSend: the text before "open" / "send" ("none")
  bool opening = false;  // SimpleSend: the first frame of its socket ("open")
};

ClientFrame ParseClientFrame(std::string_view text);

// A name may log in and receive: 1 to kMaxNameBytes bytes, no control characters and no "<p>" or
// "<c>" (which would cut the frames that carry it).
bool IsValidName(std::string_view name);

// What the receiver of a message gets: the sender's login name, then what the sender wrote after
// the receiver (its channel name, "<c>", the message).
std::string DeliveredMessage(std::string_view sender, std::string_view body);
// What the receiver of a simple send gets: the tag in the sender's place, "SimpleSend" as the
// channel.
std::string DeliveredSimpleSend(std::string_view tag, std::string_view message);

}  // namespace torvan::push
