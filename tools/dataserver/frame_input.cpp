/*
 * Cuts a byte stream into length-prefixed frames. begin opens a frame and feeds it what was left
 * over, feed fills first the prefix and then the payload, and take hands out the finished frame,
 * after which begin must run again; until then, received bytes gather in pending_. Payload beyond
 * ownBytes is charged to an allowance shared between connections, and the charge travels with the
 * frame.
 */
#include "dataserver/frame_input.h"

#include <algorithm>

#include "data/wire.h"

namespace torvan::dataserver {

namespace wire = data::wire;

bool SharedAllowance::take(std::size_t n) {
  std::size_t used = used_.load();
  do {
    // Written as a subtraction because used + n could overflow, while take never lets used_ pass
    // the capacity. A failed exchange reloads used, so the test runs again on the new value.
    if (n > capacity_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + n));
  return true;
}

namespace {

constexpr std::size_t kMinGrowth = 4096;

// Room for `needed` bytes: the capacity at most doubles what has arrived and never exceeds the
// declared length, so memory follows the bytes received rather than the length announced.
void Grow(std::string& buffer, std::size_t needed, std::size_t declared) {
  if (needed <= buffer.capacity()) return;
  buffer.reserve(std::min(declared, std::max({needed, buffer.capacity() * 2, kMinGrowth})));
}

std::string TooLarge(std::size_t length, std::size_t limit, std::string_view context) {
  return "frame of " + std::to_string(length) + " bytes exceeds the limit of " + std::to_string(limit) + " bytes" +
         std::string(context);
}

}  // namespace

void FrameInput::begin(const FrameRules& rules) {
  rules_ = rules;
  head_.clear();
  length_.reset();
  frame_.emplace(Frame{{}, AllowanceCharge(rules_.allowance)});
  // Emptied first, since feed appends to pending_ whatever lies beyond this frame.
  std::string early;
  early.swap(pending_);
  feed(early);
}

// A frame with a declared length of zero is complete as soon as its prefix is.
bool FrameInput::complete() const { return length_ && frame_ && frame_->payload.size() == *length_; }

Frame FrameInput::take() {
  Frame f = std::move(*frame_);
  frame_.reset();
  head_.clear();
  length_.reset();
  return f;
}

void FrameInput::feed(std::string_view bytes) {
  if (!frame_ || complete()) {
    pending_.append(bytes);
    return;
  }
  if (!length_) {
    std::size_t n = std::min(bytes.size(), wire::kHeaderSize - head_.size());
    head_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (head_.size() < wire::kHeaderSize) return;
    const std::size_t length = wire::Reader(head_).u32();
    if (length > rules_.maxFrame) throw wire::ProtocolError(TooLarge(length, rules_.maxFrame, ""));
    if (length > rules_.ownBytes && (!rules_.allowance || length - rules_.ownBytes > rules_.allowance->capacity()))
      throw wire::ProtocolError(TooLarge(length, rules_.ownBytes, rules_.limitContext));
    length_ = length;
  }
  std::string& payload = frame_->payload;
  std::size_t n = std::min(bytes.size(), *length_ - payload.size());
  std::size_t after = payload.size() + n;
  // Only the part beyond ownBytes is charged, and each byte once: with ownBytes 100, 80 bytes held
  // and 50 arriving, 130 - 100 = 30 are taken; 20 more then take 150 - 130 = 20.
  if (after > rules_.ownBytes && !frame_->charge.take(after - std::max(payload.size(), rules_.ownBytes)))
    throw wire::ProtocolError(TooLarge(*length_, rules_.ownBytes, rules_.limitContext) +
                              ", and the allowance for larger first calls is in use; try again shortly");
  Grow(payload, after, *length_);
  payload.append(bytes.data(), n);
  pending_.append(bytes.substr(n));
}

}  // namespace torvan::dataserver
