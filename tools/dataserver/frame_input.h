#pragma once
// Reads the call frames of one connection off its socket. The length a frame declares is checked
// against the limits in force before any of its payload is taken, and the payload buffer grows
// only with the bytes that have arrived, so a large declared length costs nothing by itself.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data/timed_socket.h"

namespace torvan::dataserver {

// Payload bytes that connections which have not logged in yet may hold beyond their own small
// frame limit, shared by all of them: a large first call (a picture sent on a fresh connection)
// still gets through, while such connections together never hold more than this.
class SharedAllowance {
 public:
  explicit SharedAllowance(std::size_t bytes) : capacity_(bytes) {}
  SharedAllowance(const SharedAllowance&) = delete;
  SharedAllowance& operator=(const SharedAllowance&) = delete;

  std::size_t capacity() const { return capacity_; }
  std::size_t used() const { return used_.load(); }
  // Takes n bytes; false (and nothing taken) when fewer are left.
  bool take(std::size_t n);
  void give(std::size_t n) { used_ -= n; }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> used_{0};
};

// The bytes one frame has drawn from an allowance, given back when the frame is done with.
class AllowanceCharge {
 public:
  explicit AllowanceCharge(SharedAllowance* from = nullptr) : from_(from) {}
  ~AllowanceCharge() {
    if (from_) from_->give(taken_);
  }
  AllowanceCharge(AllowanceCharge&& o) noexcept : from_(o.from_), taken_(o.taken_) { o.from_ = nullptr; }
  AllowanceCharge& operator=(AllowanceCharge&&) = delete;

  bool take(std::size_t n) {
    if (!from_ || !from_->take(n)) return false;
    taken_ += n;
    return true;
  }

 private:
  SharedAllowance* from_;
  std::size_t taken_ = 0;
};

// What the next frame may be and how long it may take.
struct FrameRules {
  using Clock = std::chrono::steady_clock;
  std::size_t maxFrame = 0;              // largest payload at all
  std::size_t ownBytes = 0;              // payload bytes held without drawing on the allowance
  SharedAllowance* allowance = nullptr;  // for the bytes beyond ownBytes; none: ownBytes is the limit
  std::string_view limitContext;         // completes the message of a refusal by ownBytes
  Clock::time_point startBy;             // the frame's first byte must arrive by then
  std::chrono::milliseconds finishWithin{0};  // and its last one this long after its first
  std::optional<Clock::time_point> notAfter;  // no byte is awaited after this
};

struct Frame {
  std::string payload;
  AllowanceCharge charge;  // kept until the call has been answered
};

class FrameInput {
 public:
  explicit FrameInput(data::TimedSocket& socket) : socket_(socket), chunk_(kChunk, '\0') {}

  // The next frame, or nothing when the peer closed the connection between frames. Throws
  // wire::ProtocolError for a frame beyond the rules' limits, data::NetError for a time-out or a
  // connection closed in the middle of a frame.
  std::optional<Frame> next(const FrameRules& rules);

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  // Reads what has arrived into chunk_ (at least one byte); 0 when the peer closed.
  std::size_t read(FrameRules::Clock::time_point deadline);

  data::TimedSocket& socket_;
  std::string chunk_;
  std::string pending_;  // bytes received after the last frame (at most one chunk)
};

}  // namespace torvan::dataserver
