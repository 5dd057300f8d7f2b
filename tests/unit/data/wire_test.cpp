/*
 * Checks the message format in both directions: encode turns a Call, Result or Error into a frame,
 * FrameReader cuts a byte stream back into payloads, and decodePayload turns a payload into a
 * message again. Payload strips the header where a test skips the reader. Oversized frames and
 * damaged payloads must end in ProtocolError, while an incomplete frame just waits for more bytes.
 */
#include "data/wire.h"

#include <gtest/gtest.h>

#include <random>

namespace torvan::data::wire {
namespace {

Call SampleCall() {
  // One parameter per kind of value, null included. The text holds a line break and a non-ASCII
  // character, and the blob's explicit length of 3 keeps its leading zero byte.
  return Call{7, "TServerMethods1.EchoString",
              {Value::int32(-3), Value::text("a<p>b\r\n页"), Value(), Value::boolean(true),
               Value::blob(std::string("\0\xff\x01", 3))}};
}

std::string Payload(const std::string& frame) { return frame.substr(kHeaderSize); }

TEST(Wire, RoundTripsEveryMessageKind) {
  auto c = std::get<Call>(decodePayload(Payload(encode(SampleCall()))));
  EXPECT_EQ(c.requestId, 7u);
  EXPECT_EQ(c.method, "TServerMethods1.EchoString");
  ASSERT_EQ(c.params.size(), 5u);
  EXPECT_EQ(c.params, SampleCall().params);

  auto r = std::get<Result>(decodePayload(Payload(encode(Result{9, Value::text("OK")}))));
  EXPECT_EQ(r.requestId, 9u);
  EXPECT_EQ(r.value.asText(), "OK");

  auto e = std::get<Error>(decodePayload(Payload(encode(Error{0, "boom"}))));
  EXPECT_EQ(e.message, "boom");
}

TEST(Wire, NullReadsAsEmptyText) { EXPECT_EQ(Value().asText(), ""); }

TEST(Wire, ReaderYieldsTheSameFramesForEveryChunkSize) {
  std::string stream = encode(SampleCall()) + encode(Result{1, Value::blob("xyz")}) + encode(Error{2, "e"});
  // Chunks of 1 byte split even the header across feeds; a chunk as long as the stream delivers
  // all three frames at once, which is why next() is called until it yields nothing.
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    FrameReader reader;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      reader.feed(std::string_view(stream).substr(i, chunk));
      while (auto p = reader.next()) got.push_back(*p);
    }
    ASSERT_EQ(got.size(), 3u) << "chunk " << chunk;
    EXPECT_FALSE(reader.midFrame());
    EXPECT_EQ(std::get<Call>(decodePayload(got[0])).method, "TServerMethods1.EchoString");
  }
}

TEST(Wire, OversizedFrameIsRefusedFromItsHeader) {
  FrameReader reader(16);
  // The length is big-endian, so these bytes mean 256, above the reader's limit of 16. No body is
  // fed: the refusal must not wait for it.
  std::string header("\x00\x00\x01\x00", 4);  // 256 bytes declared
  reader.feed(std::string_view(header.data(), 4));
  EXPECT_THROW(reader.next(), ProtocolError);
}

TEST(Wire, TruncatedFrameWaitsForMoreAndReportsWhatIsMissing) {
  std::string f = encode(SampleCall());
  FrameReader reader;
  reader.feed(std::string_view(f).substr(0, f.size() - 2));
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.midFrame());
  EXPECT_EQ(reader.missing(), 2u);
}

TEST(Wire, MalformedPayloadsRaiseProtocolError) {
  std::string good = Payload(encode(Result{1, Value::boolean(true)}));
  struct Case {
    const char* what;
    std::string payload;
  };
  std::string badVersion = good;
  badVersion[0] = 9;
  std::string badKind = good;
  badKind[1] = 7;
  std::string badTag = good;
  // In a Result payload the value's tag is at offset 6, after version, kind and request id, and
  // its content starts at 7.
  badTag[6] = 42;
  std::string badBool = good;
  badBool[7] = 2;
  std::string cut = Payload(encode(SampleCall()));
  cut.resize(cut.size() - 1);
  std::string longText = Payload(encode(Result{1, Value::text("abc")}));
  // Only three bytes of text follow, so a length of 50 must be caught before reading.
  longText[10] = 50;  // declared length past the end
  const Case cases[] = {{"empty", ""},
                        {"version", badVersion},
                        {"kind", badKind},
                        {"tag", badTag},
                        {"bool", badBool},
                        {"cut", cut},
                        {"text length", longText},
                        {"trailing", good + "x"},
                        {"garbage", "\x01\x01garbage garbage"}};
  for (const auto& c : cases) EXPECT_THROW(decodePayload(c.payload), ProtocolError) << c.what;
}

// Mutated frames either decode or raise ProtocolError; nothing else may happen.
TEST(Wire, MutatedPayloadsNeverDoAnythingButDecodeOrRaise) {
  std::mt19937 rng(12345);
  std::string base = Payload(encode(SampleCall()));
  for (int round = 0; round < 5000; ++round) {
    std::string p = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0: p[rng() % p.size()] = static_cast<char>(rng()); break;
        case 1: p.resize(rng() % (p.size() + 1)); break;
        // The + 1 allows an insertion after the last byte too.
        default: p.insert(rng() % (p.size() + 1), 1, static_cast<char>(rng())); break;
      }
      // An empty payload would make the next edit's modulo divide by zero.
      if (p.empty()) p = "x";
    }
    try {
      // The result does not matter. Only ProtocolError is caught, so another exception type would
      // escape and fail the test.
      decodePayload(p);
    } catch (const ProtocolError&) {
    }
  }
}

}  // namespace
}  // namespace torvan::data::wire
