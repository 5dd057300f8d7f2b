#include "dataserver/frame_input.h"

#include <algorithm>

#include "data/wire.h"

namespace torvan::dataserver {

namespace wire = data::wire;
using Clock = FrameRules::Clock;

bool SharedAllowance::take(std::size_t n) {
  std::size_t used = used_.load();
  do {
    if (n > capacity_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + n));
  return true;
}

namespace {

// Room for `needed` bytes: the capacity at most doubles what has arrived and never exceeds the
// declared length, so memory follows the bytes received rather than the length announced.
void Grow(std::string& buffer, std::size_t needed, std::size_t declared, std::size_t chunk) {
  if (needed <= buffer.capacity()) return;
  buffer.reserve(std::min(declared, std::max({needed, buffer.capacity() * 2, chunk})));
}

std::string TooLarge(std::size_t length, std::size_t limit, std::string_view context) {
  return "frame of " + std::to_string(length) + " bytes exceeds the limit of " + std::to_string(limit) + " bytes" +
         std::string(context);
}

}  // namespace

std::size_t FrameInput::read(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) throw data::NetError(data::NetError::Kind::Timeout, "waiting for data timed out");
  return socket_.readSome(chunk_.data(), chunk_.size(), left);
}

std::optional<Frame> FrameInput::next(const FrameRules& rules) {
  auto bounded = [&](Clock::time_point t) { return rules.notAfter ? std::min(t, *rules.notAfter) : t; };
  auto closedMidFrame = [] {
    return data::NetError(data::NetError::Kind::Closed, "client closed the connection in the middle of a frame");
  };
  if (pending_.empty()) {
    std::size_t n = read(bounded(rules.startBy));
    if (n == 0) return std::nullopt;
    pending_.assign(chunk_.data(), n);
  }
  const auto deadline = bounded(Clock::now() + rules.finishWithin);
  while (pending_.size() < wire::kHeaderSize) {
    std::size_t n = read(deadline);
    if (n == 0) throw closedMidFrame();
    pending_.append(chunk_.data(), n);
  }
  const std::size_t length = wire::Reader(pending_).u32();
  if (length > rules.maxFrame) throw wire::ProtocolError(TooLarge(length, rules.maxFrame, ""));
  if (length > rules.ownBytes && (!rules.allowance || length - rules.ownBytes > rules.allowance->capacity()))
    throw wire::ProtocolError(TooLarge(length, rules.ownBytes, rules.limitContext));

  Frame frame{{}, AllowanceCharge(rules.allowance)};
  std::string& payload = frame.payload;
  // Moves what belongs to this frame from `bytes` into the payload; returns how much it took.
  auto take = [&](std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), length - payload.size());
    std::size_t after = payload.size() + n;
    if (after > rules.ownBytes && !frame.charge.take(after - std::max(payload.size(), rules.ownBytes)))
      throw wire::ProtocolError(TooLarge(length, rules.ownBytes, rules.limitContext) +
                                ", and the allowance for larger first calls is in use; try again shortly");
    Grow(payload, after, length, kChunk);
    payload.append(bytes.data(), n);
    return n;
  };
  std::size_t used = take(std::string_view(pending_).substr(wire::kHeaderSize));
  pending_.erase(0, wire::kHeaderSize + used);
  while (payload.size() < length) {
    std::size_t n = read(deadline);
    if (n == 0) throw closedMidFrame();
    used = take(std::string_view(chunk_.data(), n));
    pending_.assign(chunk_.data() + used, n - used);
  }
  return frame;
}

}  // namespace torvan::dataserver
