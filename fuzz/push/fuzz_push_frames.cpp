// Any client text through the push server's frame reader: it never fails, and what it reads
// puts the text back together exactly (nothing is lost or invented), with checked names only
// where the server routes by them.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "push/frames.h"

using namespace torvan::push;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ClientFrame f = ParseClientFrame(text);
  std::string back;
  switch (f.kind) {
    case FrameKind::Invalid: return 0;
    case FrameKind::Heartbeat: back = std::string(kHeartbeat); break;
    case FrameKind::Login: back = std::string(kLogin) + "<p>" + f.name + "<p>" + f.mode; break;
    case FrameKind::Message:
      if (!IsValidName(f.name) || f.sendType.empty()) std::abort();
      back = f.sendType + "<p>" + f.name + "<p>" + f.body;
      break;
    case FrameKind::SimpleSend:
      if (!IsValidName(f.name)) std::abort();
      back = std::string(kSimpleSend) + "<p>" + f.name + "<p>" + f.tag + (f.opening ? "open" : "send") + "<c>" + f.body;
      break;
  }
  if (back != text) std::abort();
  return 0;
}
