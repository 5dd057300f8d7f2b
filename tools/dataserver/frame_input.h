#pragma once
// The call frames of one connection, cut from the bytes it received. The length a frame declares
// is checked against the limits in force before any of its payload is taken, and the payload
// buffer grows only with the bytes that have arrived, so a large declared length costs nothing.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>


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

// Cuts the bytes received on one connection into frames. Holds nothing while the connection is
// idle: the payload buffer grows with the bytes that arrived (at most doubling them, never to the
// declared length ahead of them), and bytes read beyond a frame wait for the next one.
class FrameInput {
 public:
  // Starts the next frame under `rules`, taking in the bytes already received after the last one.
  // Throws wire::ProtocolError when those bytes break the limits.
  void begin(const FrameRules& rules);
  // Takes received bytes; bytes beyond the current frame are kept for the next one. Throws
  // wire::ProtocolError for a frame beyond the rules' limits.
  void feed(std::string_view bytes);
  // A byte of the current frame has arrived.
  bool started() const { return !head_.empty(); }
  bool complete() const;
  // The complete frame; the next one starts with begin().
  Frame take();

 private:
  FrameRules rules_;
  std::string head_;                 // the length prefix received so far
  std::optional<std::size_t> length_;  // the declared payload length, once the prefix is complete
  std::optional<Frame> frame_;
  std::string pending_;  // bytes received after the current frame
};

}  // namespace torvan::dataserver
