/*
 * Encodes strings, numbers and simple arrays as JSON at the end of a buffer owned by the caller.
 * The JsonWriter methods call sep() before a value, so commas follow from the writer's state and
 * calls can be chained.
 */
#include "webui/json_writer.h"

#include <charconv>
#include <cmath>

namespace torvan::webui {

void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the pending run of plain bytes
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      case '<': esc = "\\u003c"; break;  // keeps "</script>" out of the boot page
      default: break;
    }
    if (esc == nullptr && c >= 0x20) continue;
    // Plain bytes are copied in runs: for "a<b" the "a" is appended here, then the escape, and "b"
    // by the append after the loop.
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (esc != nullptr) {
      out += esc;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

JsonWriter& JsonWriter::value(std::int64_t v) {
  sep();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  sep();
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) {
    out_ += "null";
    return *this;
  }
  // to_chars without a precision writes the shortest text that reads back as the same double, at
  // most 24 characters.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::stringArray(const std::vector<std::string>& items) {
  beginArray();
  // beginArray clears the separator state, so the first item gets no comma and an empty list gives
  // "[]".
  for (const auto& s : items) value(s);
  return endArray();
}

JsonWriter& JsonWriter::intArray(const std::vector<int>& items) {
  beginArray();
  for (int v : items) value(v);
  return endArray();
}

}  // namespace torvan::webui
