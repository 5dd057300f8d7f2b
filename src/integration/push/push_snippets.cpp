/*
 * Builds the JavaScript text that drives the push channels and the shared send socket ws1 in the
 * browser. Everything here is string assembly: no function opens or writes to a socket itself, it
 * returns code for its caller to deliver. Scripts built at different times meet through browser
 * globals: the channel name itself, and that name with _Timer or _Reopen appended. The builders
 * insert the name as bare code without checking it, so it must have passed IsChannelName first.
 */
#include "integration/push/push_snippets.h"

#include "controls/snippets.h"

namespace torvan::integration {
namespace {

using controls::JsStringText;

// A value inside a literal that itself sits inside another literal (code run by setTimeout).
std::string Twice(std::string_view v) { return JsStringText(JsStringText(v)); }

std::string Address(const ChannelTarget& t) {
  std::string a = "ws://" + t.host + ":" + t.port;
  if (!t.token.empty()) a += "/?t=" + t.token;
  return a;
}

}  // namespace

bool IsChannelName(std::string_view name) {
  // The empty test has to come first, because name[0] is read in the same condition. The limit
  // counts bytes: 22 characters of three bytes each make 66 and are refused.
  if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Plain char may be signed, and then the test for c >= 0x80 could not succeed.
    auto c = static_cast<unsigned char>(name[i]);
    // Bytes from 0x80 up pass without being decoded, so the two line separators need the extra
    // test below. They are E2 80 A8 and E2 80 A9, and the mask 0xfe clears the last bit so that
    // one comparison catches both.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '$' || c >= 0x80;
    // U+2028 and U+2029 end a line.
    if (c == 0xe2 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(name[i + 2]) & 0xfe) == 0xa8)
      ok = false;
    if (!ok) return false;
  }
  return true;
}

std::string OpenChannelScript(const ChannelTarget& t) {
  const std::string& n = t.name;
  const std::string q = JsStringText(n);
  // The test goes through window because reading an undeclared global by its bare name throws. The
  // new handlers can be attached after the constructor, since socket events arrive only once the
  // running script has finished.
  return "if(window." + n + "){" + n + ".onopen=null;" + n + ".onmessage=null;" + n + ".onclose=null;" + n +
         ".onerror=null;" + n + ".close();" + n + "=null};" +
         n + " = new WebSocket(\"" + JsStringText(Address(t)) + "\");" +
         n + ".onopen = function() {" + n + ".send(\"MyWebSocket_Login<p>" + JsStringText(t.login) +
         "<p>Single\");" + n + ".state = 'open';};" +
         n + ".onmessage = function(evt) {ajaxRequest(MainForm.window,\"MyWebSocketMessage\",['WebSocketName=" + q +
         "','WSInfo='+evt.data]);};" +
         n + ".onclose = function(evt) {ajaxRequest(MainForm.window,\"MyWebSocketClose\",['WebSocketName=" + q +
         "']);};" +
         n + ".ondisconnect = function(evt) {ajaxRequest(MainForm.window,\"MyWebSocketDisconnect\",['WebSocketName=" +
         q + "']);};" +
         n + ".onerror = function(evt) {" + n + ".state = 'error';" + n +
         ".onclose = null;ajaxRequest(MainForm.window,\"MyWebSocketError\",['WebSocketName=" + q +
         "','WSInfo='+evt.data]);};";
}

std::string OpenChannelLaterScript(const ChannelTarget& t) {
  const std::string& n = t.name;
  // The inner script sits in a function body, not in a string, so it needs no second escaping. The
  // reopen id is cleared as soon as the timer fires, so ChannelCloseScript does not cancel a timer
  // that has already run.
  return "window." + n + "_Reopen=setTimeout(function(){" + n + "_Reopen=null;" + OpenChannelScript(t) + "}," +
         std::to_string(kReconnectDelayMs) + ");";
}

std::string HeartbeatScript(std::string_view n) {
  const std::string s(n);
  // On the first login the _Timer global may not exist yet, hence typeof. The beat runs every
  // 120000 ms (two minutes) and skips sending while the channel variable is null.
  return "if(typeof(" + s + "_Timer) != \"undefined\"){clearInterval(" + s + "_Timer);};" + s +
         "_Timer=setInterval('if(" + s + "){" + s + ".send(\"Heart_Message\");}',120000);";
}

std::string WaitTimeoutScript(std::string_view n) {
  // The name lies in a single-quoted literal within the double-quoted code string, so it is
  // escaped twice.
  return "setTimeout(\"ajaxRequest(MainForm.window,'MyWebSocketClose',['WebSocketName=" + Twice(n) +
         "','WSInfo=timeout']);\",30000);";
}

std::string ServerCloseScript(std::string_view n, bool stopHeartbeat) {
  const std::string s(n);
  // The handlers stay attached, so the onclose set by OpenChannelScript still reports this close.
  std::string js = s + ".close();";
  if (stopHeartbeat) js += s + "=null;clearInterval(" + s + "_Timer);";
  return js;
}

std::string ChannelSendScript(std::string_view n, std::string_view sendType, std::string_view receiver,
                              std::string_view message) {
  const std::string s(n);
  return s + ".send(\"" + JsStringText(sendType) + "<p>" + JsStringText(receiver) + "<p>" + JsStringText(n) +
         "<c>" + JsStringText(message) + "\");";
}

std::string ChannelCloseScript(std::string_view n) {
  const std::string s(n);
  // The _Reopen global exists only after a delayed reopen was scheduled, so it is tested through
  // window.
  return "if(window." + s + "_Reopen){clearTimeout(" + s + "_Reopen);" + s + "_Reopen=null};" + s + ".close();";
}

std::string SimpleStartScript(const SimpleEntry& e) {
  const std::string idle = std::to_string(e.idleSeconds);
  // The first message is sent from onopen because a socket that is still connecting refuses
  // send(). "Sys_Send_OK" leads to MyWeb1SocketEnd, which drops the finished entry and either
  // sends the next one or closes ws1. The count is set at once and again on opening, so connection
  // time does not use it up.
  return "if(!ws1){     ws1 = new WebSocket(\"ws://" + JsStringText(e.host) + ":" + JsStringText(e.port) + "\");" +
         "     ws1.onopen = function() {               ws1.send(\"MyWebSocket_SimpleSend<p>" +
         JsStringText(e.login) + "<p>" + JsStringText(e.tag) + "open<c>" + JsStringText(e.message) + "\");" +
         "               vyx_ws1_count = " + idle + ";     };" +
         "     ws1.onmessage = function(evt) {   if (evt.data==\"Sys_Send_OK\")       {" +
         "          ajaxRequest(MainForm.window,'MyWeb1SocketEnd',[]);       }" +
         "       else if (evt.data==\"Sys_Send_Fail\"||evt.data==\"Sys_Send_NoName\")       {" +
         "          ws1.close();ws1 = null;ajaxRequest(MainForm.window,'MyWeb1SocketSendFail',[]);       }     };" +
         "     vyx_ws1_count = " + idle + ";     if_close_ws1();}";
}

std::string SimpleNextScript(const SimpleEntry& e) {
  // When ws1 has gone in the meantime, the browser asks for MyWeb1SocketStart instead. The entry
  // is still at the head of the queue, so it is sent over a new socket.
  return std::string("if(!ws1){     ajaxRequest(MainForm.window,'MyWeb1SocketStart',[],true);}else{") +
         "     ws1.send(\"MyWebSocket_SimpleSend<p>" +
         JsStringText(e.login) + "<p>" + JsStringText(e.tag) + "send<c>" + JsStringText(e.message) + "\");" +
         "     vyx_ws1_count = " + std::to_string(e.idleSeconds) + ";}";
}

}  // namespace torvan::integration
