#pragma once
// The remote-method wire protocol: length-prefixed binary frames carrying calls, results and
// errors with typed positional values. Pure encoding and decoding; no I/O. docs/protocol.md
// describes the layout byte by byte.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace torvan::data::wire {

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 4;  // big-endian payload length
// Default largest payload either side accepts; both ends can be configured lower or higher.
inline constexpr std::size_t kDefaultMaxFrame = 64u * 1024u * 1024u;

enum class Tag : std::uint8_t { Null = 0, Text = 1, Int32 = 2, Bool = 3, Blob = 4 };
enum class Kind : std::uint8_t { Call = 1, Result = 2, Error = 3 };

// Binary large objects travel as raw bytes; wrapping them keeps them apart from texts.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};

// One typed value of a call or result.
class Value {
 public:
  Value() = default;
  static Value text(std::string s) { return Value(Storage(std::move(s))); }
  static Value int32(std::int32_t v) { return Value(Storage(v)); }
  static Value boolean(bool v) { return Value(Storage(v)); }
  static Value blob(std::string bytes) { return Value(Storage(Blob{std::move(bytes)})); }

  Tag tag() const { return static_cast<Tag>(v_.index()); }
  bool isNull() const { return tag() == Tag::Null; }
  // A null reads as empty text; other kinds read in their text form (blobs as their bytes).
  std::string asText() const;
  const std::string& bytes() const;  // text or blob bytes; throws for other kinds
  std::int32_t asInt() const;
  bool asBool() const;

  bool operator==(const Value&) const = default;

 private:
  using Storage = std::variant<std::monostate, std::string, std::int32_t, bool, Blob>;
  explicit Value(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

struct Call {
  std::uint32_t requestId = 0;
  std::string method;
  std::vector<Value> params;
};

struct Result {
  std::uint32_t requestId = 0;
  Value value;
};

struct Error {
  std::uint32_t requestId = 0;
  std::string message;
};

// The frame a server sends in place of serving a connection it has no room for (request id 0,
// before it reads anything): no call sent on that connection has run.
bool IsBusyFrame(const Error& e);

using Message = std::variant<Call, Result, Error>;

// Raised for any frame that does not follow the protocol; the connection it came on is closed.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole frames (header included) ready to be written.
std::string encode(const Call& m);
// A call frame straight from its parts, so a caller that may send it again keeps its values.
std::string encodeCall(std::uint32_t requestId, std::string_view method, std::span<const Value> params);
std::string encode(const Result& m);
std::string encode(const Error& m);
std::string encode(const Message& m);

// Decodes one payload (without the length header). Throws ProtocolError.
Message decodePayload(std::string_view payload);

// Incremental frame reader: feed bytes as they arrive, take complete payloads out. A declared
// length above the limit is reported before any of its payload is buffered.
class FrameReader {
 public:
  explicit FrameReader(std::size_t maxFrame = kDefaultMaxFrame) : maxFrame_(maxFrame) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete payload, or nothing while more bytes are needed. Throws ProtocolError
  // when the declared length is over the limit.
  std::optional<std::string> next();
  // Bytes still needed to complete the frame being read (at least 1 when nothing is buffered).
  std::size_t missing() const;
  bool midFrame() const { return buffer_.size() > offset_; }
  std::size_t maxFrame() const { return maxFrame_; }

 private:
  std::size_t maxFrame_;
  std::string buffer_;
  std::size_t offset_ = 0;
};

// Big-endian helpers shared with the dataset stream format.
void putU8(std::string& out, std::uint8_t v);
void putU16(std::string& out, std::uint16_t v);
void putU32(std::string& out, std::uint32_t v);
void putU64(std::string& out, std::uint64_t v);

// Bounds-checked reading of an encoded buffer; every read past the end throws ProtocolError.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::string_view bytes(std::size_t n);
  bool atEnd() const { return pos_ == data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace torvan::data::wire
