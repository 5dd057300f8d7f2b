/*
 * Converts calls, results and errors to length-prefixed frames and back. Each encode function
 * starts with begin, appends its body and ends with finish, which fills in the length. On the
 * receiving side FrameReader::next cuts whole payloads out of the fed bytes, and decodePayload
 * reads one through a Reader that checks every access. Numbers are big-endian, and input that
 * breaks the format throws ProtocolError.
 */
#include "data/wire.h"

#include <limits>

namespace torvan::data::wire {

std::string Value::asText() const {
  // tag() is the index of the variant's active alternative, so the order of the types in Storage
  // must match the numbers in Tag.
  switch (tag()) {
    case Tag::Null: return {};
    case Tag::Text: return std::get<std::string>(v_);
    case Tag::Int32: return std::to_string(std::get<std::int32_t>(v_));
    case Tag::Bool: return std::get<bool>(v_) ? "True" : "False";
    case Tag::Blob: return std::get<Blob>(v_).bytes;
  }
  return {};
}

// Returns a reference into this value, so it must not outlive the value or a change to it. Unlike
// asText, a null throws.
const std::string& Value::bytes() const {
  if (tag() == Tag::Text) return std::get<std::string>(v_);
  if (tag() == Tag::Blob) return std::get<Blob>(v_).bytes;
  throw ProtocolError("value is neither text nor blob");
}

std::int32_t Value::asInt() const {
  if (tag() != Tag::Int32) throw ProtocolError("value is not an integer");
  return std::get<std::int32_t>(v_);
}

bool Value::asBool() const {
  if (tag() != Tag::Bool) throw ProtocolError("value is not a Boolean");
  return std::get<bool>(v_);
}

void putU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void putU16(std::string& out, std::uint16_t v) {
  putU8(out, static_cast<std::uint8_t>(v >> 8));
  putU8(out, static_cast<std::uint8_t>(v));
}
void putU32(std::string& out, std::uint32_t v) {
  putU16(out, static_cast<std::uint16_t>(v >> 16));
  putU16(out, static_cast<std::uint16_t>(v));
}
void putU64(std::string& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v >> 32));
  putU32(out, static_cast<std::uint32_t>(v));
}

std::uint8_t Reader::u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }
std::uint16_t Reader::u16() {
  auto b = bytes(2);
  // The casts to an unsigned byte prevent sign extension: 01 F4 gives 500, where a signed F4 would
  // set all the high bits.
  return static_cast<std::uint16_t>((std::uint8_t(b[0]) << 8) | std::uint8_t(b[1]));
}
std::uint32_t Reader::u32() {
  // Read in its own statement, because the operands of | have no fixed order and the high half
  // must be consumed first.
  std::uint32_t hi = u16();
  return (hi << 16) | u16();
}
std::uint64_t Reader::u64() {
  std::uint64_t hi = u32();
  return (hi << 32) | u32();
}
std::string_view Reader::bytes(std::size_t n) {
  // Compares with what remains instead of adding n to pos_, so a huge length cannot wrap around.
  if (n > remaining()) throw ProtocolError("truncated frame: a field runs past the frame's end");
  auto r = data_.substr(pos_, n);
  pos_ += n;
  return r;
}

namespace {

void putBytes32(std::string& out, std::string_view s) {
  if (s.size() > std::numeric_limits<std::uint32_t>::max())
    throw ProtocolError("value too large to encode");
  putU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

void putValue(std::string& out, const Value& v) {
  putU8(out, static_cast<std::uint8_t>(v.tag()));
  switch (v.tag()) {
    case Tag::Null: break;
    case Tag::Text:
    case Tag::Blob: putBytes32(out, v.bytes()); break;
    case Tag::Int32: putU32(out, static_cast<std::uint32_t>(v.asInt())); break;
    case Tag::Bool: putU8(out, v.asBool() ? 1 : 0); break;
  }
}

Value readValue(Reader& r) {
  auto tag = r.u8();
  switch (static_cast<Tag>(tag)) {
    case Tag::Null: return {};
    // The length is checked against the remaining bytes before the string is built, so a false
    // length cannot cause a large allocation.
    case Tag::Text: return Value::text(std::string(r.bytes(r.u32())));
    case Tag::Blob: return Value::blob(std::string(r.bytes(r.u32())));
    case Tag::Int32: return Value::int32(static_cast<std::int32_t>(r.u32()));
    case Tag::Bool: {
      auto b = r.u8();
      // Only 0 and 1 are accepted, so each Boolean has exactly one encoding.
      if (b > 1) throw ProtocolError("malformed frame: Boolean value " + std::to_string(b));
      return Value::boolean(b == 1);
    }
  }
  throw ProtocolError("malformed frame: unknown value type " + std::to_string(tag));
}

// Header, version, kind and request id; the length is patched in when the body is complete.
std::string begin(Kind kind, std::uint32_t requestId) {
  std::string out(kHeaderSize, '\0');
  putU8(out, kVersion);
  putU8(out, static_cast<std::uint8_t>(kind));
  putU32(out, requestId);
  return out;
}

std::string finish(std::string out) {
  // The length leaves out the header itself. A null result has 1 + 1 + 4 + 1 = 7 payload bytes, so
  // the header becomes 00 00 00 07 and the frame is 11 bytes long.
  std::size_t n = out.size() - kHeaderSize;
  if (n > std::numeric_limits<std::uint32_t>::max()) throw ProtocolError("frame too large to encode");
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xFF);
  return out;
}

}  // namespace

std::string encodeCall(std::uint32_t requestId, std::string_view method, std::span<const Value> params) {
  auto out = begin(Kind::Call, requestId);
  // Both counts travel in 16 bits; without these checks the casts below would cut them and the
  // frame would misparse.
  if (method.size() > 0xFFFF) throw ProtocolError("method name too long");
  if (params.size() > 0xFFFF) throw ProtocolError("too many parameters");
  putU16(out, static_cast<std::uint16_t>(method.size()));
  out += method;
  putU16(out, static_cast<std::uint16_t>(params.size()));
  for (const auto& p : params) putValue(out, p);
  return finish(std::move(out));
}

std::string encode(const Call& m) { return encodeCall(m.requestId, m.method, m.params); }

bool IsBusyFrame(const Error& e) {
  // Both conditions count, and the search is case-sensitive, so the word "busy" in the server's
  // message is part of the contract.
  return e.requestId == 0 && e.message.find("busy") != std::string::npos;
}

std::string encode(const Result& m) {
  auto out = begin(Kind::Result, m.requestId);
  putValue(out, m.value);
  return finish(std::move(out));
}

std::string encode(const Error& m) {
  auto out = begin(Kind::Error, m.requestId);
  putBytes32(out, m.message);
  return finish(std::move(out));
}

std::string encode(const Message& m) {
  // x has its concrete type here, so the matching overload is chosen and not this one again.
  return std::visit([](const auto& x) { return encode(x); }, m);
}

Message decodePayload(std::string_view payload) {
  Reader r(payload);
  auto version = r.u8();
  if (version != kVersion)
    throw ProtocolError("malformed frame: protocol version " + std::to_string(version) +
                        " is not supported (expected " + std::to_string(kVersion) + ")");
  auto kind = r.u8();
  auto id = r.u32();
  Message out;
  switch (static_cast<Kind>(kind)) {
    case Kind::Call: {
      Call c;
      c.requestId = id;
      c.method = std::string(r.bytes(r.u16()));
      auto n = r.u16();
      c.params.reserve(n);
      for (std::uint16_t i = 0; i < n; ++i) c.params.push_back(readValue(r));
      out = std::move(c);
      break;
    }
    case Kind::Result: out = Result{id, readValue(r)}; break;
    case Kind::Error: out = Error{id, std::string(r.bytes(r.u32()))}; break;
    default: throw ProtocolError("malformed frame: unknown frame kind " + std::to_string(kind));
  }
  // A payload must be used up exactly; leftover bytes mean that the two sides disagree about the
  // layout.
  if (!r.atEnd()) throw ProtocolError("malformed frame: bytes left over after the last value");
  return out;
}

std::optional<std::string> FrameReader::next() {
  std::size_t avail = buffer_.size() - offset_;
  if (avail < kHeaderSize) return std::nullopt;
  // The header is only peeked at: offset_ moves once the whole frame is there, so an incomplete
  // frame is looked at afresh on the next call.
  Reader r(std::string_view(buffer_).substr(offset_, kHeaderSize));
  std::size_t len = r.u32();
  // Tested before waiting for the payload. offset_ stays put, so a further call throws again.
  if (len > maxFrame_)
    throw ProtocolError("frame of " + std::to_string(len) + " bytes exceeds the limit of " +
                        std::to_string(maxFrame_) + " bytes");
  if (avail < kHeaderSize + len) return std::nullopt;
  std::string payload = buffer_.substr(offset_ + kHeaderSize, len);
  offset_ += kHeaderSize + len;
  // Taken bytes are dropped lazily. Erasing waits until they exceed 64 KB and half the buffer, so
  // fewer bytes are moved than were consumed: at offset 120,000 of 200,000, 80,000 move.
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  } else if (offset_ > 65536 && offset_ * 2 > buffer_.size()) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return payload;
}

std::size_t FrameReader::missing() const {
  std::size_t avail = buffer_.size() - offset_;
  if (avail < kHeaderSize) return kHeaderSize - avail;
  Reader r(std::string_view(buffer_).substr(offset_, kHeaderSize));
  std::size_t len = r.u32();
  // Reports 1 instead of a size derived from the refused length; next() is what throws for it.
  if (len > maxFrame_) return 1;
  // With a declared length of 7 and 6 bytes buffered, 4 + 7 - 6 = 5 are missing. 0 means that a
  // whole frame is waiting for next().
  return kHeaderSize + len > avail ? kHeaderSize + len - avail : 0;
}

}  // namespace torvan::data::wire
