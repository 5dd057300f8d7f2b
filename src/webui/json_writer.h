#pragma once
// Appends JSON text straight into one buffer: the renderer encodes every reply with it, so a
// request costs one growing string instead of a tree of nodes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::webui {

// Appends `s` as a JSON string literal (quotes included). Invalid UTF-8 bytes pass through
// unchanged; control characters and the characters that end a script element are escaped.
void AppendJsonString(std::string& out, std::string_view s);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& beginObject() { sep(); out_ += '{'; first_ = true; return *this; }
  JsonWriter& endObject() { out_ += '}'; first_ = false; return *this; }
  JsonWriter& beginArray() { sep(); out_ += '['; first_ = true; return *this; }
  JsonWriter& endArray() { out_ += ']'; first_ = false; return *this; }
  // Writes `"name":`; the next value follows without a separator.
  JsonWriter& key(std::string_view name) {
    sep();
    AppendJsonString(out_, name);
    out_ += ':';
    first_ = true;
    return *this;
  }
  JsonWriter& value(std::string_view s) { sep(); AppendJsonString(out_, s); return *this; }
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b) { sep(); out_ += b ? "true" : "false"; return *this; }
  JsonWriter& value(int v) { return value(static_cast<std::int64_t>(v)); }
  JsonWriter& value(std::int64_t v);
  JsonWriter& value(double v);
  JsonWriter& null() { sep(); out_ += "null"; return *this; }
  // Pre-encoded JSON text.
  JsonWriter& raw(std::string_view json) { sep(); out_ += json; return *this; }
  JsonWriter& stringArray(const std::vector<std::string>& items);
  JsonWriter& intArray(const std::vector<int>& items);

  template <class T>
  JsonWriter& field(std::string_view name, const T& v) { key(name); return value(v); }

  std::string& out() { return out_; }
  // Forgets the separator state after the buffer was emptied by its owner.
  void reset() { first_ = true; }

 private:
  void sep() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace torvan::webui
