/*
 * Turns a client's text into a ClientFrame and builds the texts that receivers get.
 * ParseClientFrame starts with an Invalid frame and sets another kind only when the checks for
 * that shape have passed, so returning the untouched frame is how it refuses. The fields are
 * copied out of the text, so a frame may outlive its input.
 */
#include "push/frames.h"

namespace torvan::push {
namespace {

constexpr std::string_view kP = "<p>";
constexpr std::string_view kC = "<c>";

// Splits "a<p>b<p>rest" into its three parts; false without two separators.
bool SplitThree(std::string_view text, std::string_view& a, std::string_view& b, std::string_view& rest) {
  // Only the first two separators count: in "a<p>b<p>c<p>d" the rest is "c<p>d".
  auto p1 = text.find(kP);
  if (p1 == std::string_view::npos) return false;
  auto p2 = text.find(kP, p1 + kP.size());
  if (p2 == std::string_view::npos) return false;
  a = text.substr(0, p1);
  b = text.substr(p1 + kP.size(), p2 - p1 - kP.size());
  rest = text.substr(p2 + kP.size());
  return true;
}

}  // namespace

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.find(kP) != std::string_view::npos || name.find(kC) != std::string_view::npos) return false;
  for (char ch : name) {
    // Where char is signed, a UTF-8 byte above 0x7f would be negative and count as a control
    // character; the cast lets such names through.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

ClientFrame ParseClientFrame(std::string_view text) {
  ClientFrame f;
  if (text == kHeartbeat) {
    f.kind = FrameKind::Heartbeat;
    return f;
  }
  std::string_view a, b, rest;
  if (!SplitThree(text, a, b, rest)) return f;
  if (a == kLogin) {
    // The name is checked by the server, which answers a bad one with a failed login.
    f.kind = FrameKind::Login;
    f.name = b;
    f.mode = rest;
    return f;
  }
  if (a == kSimpleSend) {
    auto c = rest.find(kC);
    // The check for four bytes keeps head.size() - 4 below from wrapping round. "noneopen<c>hi"
    // has its "<c>" at 8, which gives the step "open", the tag "none" and the body "hi".
    if (!IsValidName(b) || c == std::string_view::npos || c < 4) return f;
    std::string_view head = rest.substr(0, c);
    std::string_view step = head.substr(head.size() - 4);
    if (step != "open" && step != "send") return f;
    f.kind = FrameKind::SimpleSend;
    f.name = b;
    f.tag = head.substr(0, head.size() - 4);
    f.opening = step == "open";
    f.body = rest.substr(c + kC.size());
    return f;
  }
  // A malformed login or simple send has returned above, so it does not pass for a message of that
  // send type. The body is not searched for "<c>".
  if (a.empty() || !IsValidName(b)) return f;
  f.kind = FrameKind::Message;
  f.sendType = a;
  f.name = b;
  f.body = rest;
  return f;
}

std::string DeliveredMessage(std::string_view sender, std::string_view body) {
  std::string out;
  out.reserve(sender.size() + kP.size() + body.size());
  out.append(sender).append(kP).append(body);
  return out;
}

std::string DeliveredSimpleSend(std::string_view tag, std::string_view message) {
  std::string out(tag);
  out.append(kP).append("SimpleSend").append(kC).append(message);
  return out;
}

}  // namespace torvan::push
