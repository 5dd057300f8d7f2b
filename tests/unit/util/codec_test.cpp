/*
 * Pins the results of the text and byte codecs: hex forms, a chained keyed scrambler and the list
 * files written with it, DES in CBC mode, MD5, Base64 and URL escapes. Tables of input and
 * expected output drive many of the cases, in both directions where the codec can be reversed.
 * Texts are UTF-8 while raw bytes travel as Bytes or byte text, so several tests fix which bytes a
 * text becomes before it is encoded. The file key is process-wide state that the list file fixture
 * restores after each test.
 */
#include "util/codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "util/text_list.h"

namespace torvan::util {
namespace {

using namespace std::string_literals;

// A UTF-8 text whose characters have the codes of the given bytes (for keys and IVs with bytes
// above 127).
std::string Chars(std::string_view bytes) { return ByteTextToUtf8(bytes); }

std::string HexOf(const Bytes& b) { return BytesToHex(b); }

std::string RepeatText(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- hex forms --------------------------------------------------------------------------------

struct HexCase {
  // UTF-8, while the hex side counts UTF-16 units: one character may need four or eight digits.
  std::string text;
  std::string hex;
};

TEST(TextToHex, FourUpperCaseDigitsPerUtf16Unit) {
  const HexCase cases[] = {
      {"", ""},
      {"AB", "00410042"},
      {"中", "4E2D"},
      {"a中", "00614E2D"},
      {"\xF0\x9F\x98\x80", "D83DDE00"},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToHex(c.text), c.hex) << c.text;
    EXPECT_EQ(HexToText(c.hex), c.text) << c.hex;
  }
}

// Digits are taken in groups of four. Leftover digits at the end are dropped, but one bad full
// group discards what was already decoded: in "00410 42" the first group is 'A', yet the blank in
// the second leaves nothing. A sign is bad too, though a plain number parser would accept "+042".
TEST(HexToText, MalformedInputGivesThePartialOrEmptyResult) {
  const HexCase cases[] = {
      {"", "004"},             // incomplete group ignored
      {"A", "0041004"},        // trailing digits ignored
      {"中", "4e2d"},          // lower-case digits read too
      {"", "00G1"},            // a group that is not hex empties the result
      {"", "00410 42"},        // blank inside a group
      {"", "0041+042"},
      {"\xEF\xBF\xBD", "D83D"},  // unpaired surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(HexToText(c.hex), c.text) << c.hex;
}

TEST(BytesToHex, TwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(BytesToHex("\x00\xff\x10\x7f"s), "00FF107F");
  EXPECT_EQ(BytesToHex(Bytes{0xAB, 0x01}), "AB01");
  EXPECT_EQ(BytesToHex(std::string_view()), "");
}

// ---- scrambler --------------------------------------------------------------------------------

TEST(Scrambler, KnownOutputs) {
  // The output opens with the start value 0 as "00", whatever the key. Each text byte then adds a
  // value built on the one before: v = ((v + byte) mod 255) xor key character.
  EXPECT_EQ(ScrambleToHex("", ""), "00");
  EXPECT_EQ(ScrambleToHex("", "key"), "00");
  // 'A' = 0x41: (0 + 0x41) mod 255 xor 'q' = 0x30; 'B': (0x30 + 0x42) mod 255 xor 'u' = 0x07.
  EXPECT_EQ(ScrambleToHex("A", ""), "0030");
  EXPECT_EQ(ScrambleToHex("AB", ""), "003007");
  EXPECT_EQ(ScrambleToHex("AB", "quvomex"), "003007");
  // GBK D6 D0: the second step wraps with modulus 255 (0xA7 + 0xD0 = 375 -> 120), not 256.
  EXPECT_EQ(ScrambleToHex("中", ""), "00A70D");
  // The key wraps after its last character: 'A' xor 'k', then (v + 'A') xor 'k' again.
  EXPECT_EQ(ScrambleToHex("AA", "k"), "002A00");
}

// With modulus 255, adding 0 or 255 gives the same value, so a zero byte could not be told apart
// when read back. The text ends there instead, and 'B' is dropped without an error.
TEST(Scrambler, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(ScrambleToHex("A\0B"s, "k"), ScrambleToHex("A", "k"));
}

TEST(Scrambler, RoundTripsTextsWithoutZeroBytes) {
  // The repeated text makes 600 GBK bytes, so the keys wrap many times; "Hello" is shorter than
  // the last key and never reaches its end.
  const std::string texts[] = {"Hello", "中文页面\r\n<Config>\r\nName=值\r\n", RepeatText("汉字", 150),
                               "~!@#$%^&*()_+{}|:\"<>?", "\x01\x7f"};
  const std::string keys[] = {"", "k", "quvomex", FileKey(), "a much longer key than the text itself"};
  for (const auto& text : texts) {
    for (const auto& key : keys) {
      const std::string hex = ScrambleToHex(text, key);
      EXPECT_EQ(hex.substr(0, 2), "00");
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      // Undoing a step needs the value before it. In 00 30 07 with the default key, 0x07 xor 'u'
      // is 0x72, and minus 0x30 that leaves 0x42, 'B'.
      EXPECT_EQ(UnscrambleFromHex(hex, key), text) << "key " << key;
    }
  }
}

TEST(Scrambler, EmptyKeyMeansTheDefaultKey) {
  EXPECT_EQ(ScrambleToHex("text", ""), ScrambleToHex("text", "quvomex"));
  EXPECT_EQ(UnscrambleFromHex(ScrambleToHex("text", "quvomex"), ""), "text");
}

// Bad input gives some text, not an exception, so a caller cannot learn from the call that the
// data was damaged. Pairs are read by position: "00300" holds 00 and 30, and the last 0 is
// dropped; 0x30 xor 'q' is 0x41, 'A'.
TEST(Scrambler, UnscrambleNeverRaisesOnMalformedHex) {
  EXPECT_EQ(UnscrambleFromHex("", ""), "");
  EXPECT_EQ(UnscrambleFromHex("0", ""), "");
  EXPECT_EQ(UnscrambleFromHex("003", ""), "");        // odd trailing digit ignored
  EXPECT_EQ(UnscrambleFromHex("00300", ""), "A");
  // A pair that is not hex counts as 0: 0 xor 'q' = 'q'.
  EXPECT_EQ(UnscrambleFromHex("00ZZ", ""), "q");
  EXPECT_EQ(UnscrambleFromHex("ZZ30", ""), "A");
  EXPECT_NO_THROW(UnscrambleFromHex("\xff\xfe\x00zz%%", "\xe4\xb8\xad"));
}

TEST(Scrambler, KeyCharactersAbove255GiveLongerDigitGroups) {
  // 0x41 xor 0x4E2D = 0x4E6C, written with at least two digits.
  EXPECT_EQ(ScrambleToHex("A", "中"), "004E6C");
  // The reader takes digits in pairs, which a four-digit group does not fit, so this checks for
  // the absence of an exception and not for a round trip.
  EXPECT_NO_THROW(UnscrambleFromHex("004E6C", "中"));
}

// TearDown restores the codec settings because they outlive a test: a changed file key would
// otherwise reach later tests, among them the one that checks the defaults.
class ScrambledListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs that overlap in time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("torvan_codec_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    SetCodecSettings(CodecSettings{});
    std::filesystem::remove_all(dir_);
  }
  static std::string readAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

TEST_F(ScrambledListFile, SaveAndLoadRoundTrip) {
  TextList list;
  // CR LF, LF and CR each end a line, giving four lines. The file is compared with the list's own
  // text(), not with this input.
  list.setText("<Config>\r\nTitle=页面\nWidth=100\rLast");
  const auto file = dir_ / "Page.zuvp";
  SaveScrambledList(list, file);
  const std::string content = readAll(file);
  EXPECT_EQ(content, ScrambleToHex(list.text(), FileKey()));
  TextList back;
  // Loading must replace this line, not append to it.
  back.add("old line");
  LoadScrambledList(back, file);
  EXPECT_EQ(back, list);
  ASSERT_EQ(back.count(), 4u);
  EXPECT_EQ(back[1], "Title=页面");
}

// Without lines there are no bytes to scramble, so the start value stands alone. Loading such a
// file must empty the list, not leave it as it was.
TEST_F(ScrambledListFile, EmptyListWritesTheStartValueOnly) {
  const auto file = dir_ / "Empty.zuvp";
  SaveScrambledList(TextList{}, file);
  EXPECT_EQ(readAll(file), "00");
  TextList back{"x"};
  LoadScrambledList(back, file);
  EXPECT_EQ(back.count(), 0u);
}

TEST_F(ScrambledListFile, UsesTheFileKeySetting) {
  const auto file = dir_ / "Frame.zuvf";
  TextList list{"a=1"};
  SaveScrambledList(list, file);
  const std::string withDefault = readAll(file);
  CodecSettings s;
  s.fileKey = "another key";
  SetCodecSettings(s);
  SaveScrambledList(list, file);
  EXPECT_NE(readAll(file), withDefault);
  // Each line is stored with a closing CR LF, the last one too.
  EXPECT_EQ(readAll(file), ScrambleToHex("a=1\r\n", "another key"));
}

TEST_F(ScrambledListFile, UnreadableOrUnwritableFilesRaise) {
  TextList list;
  try {
    LoadScrambledList(list, dir_ / "missing.zuvp");
    FAIL() << "no error";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.zuvp"), std::string::npos);
  }
  // Saving does not create missing parent directories.
  EXPECT_THROW(SaveScrambledList(list, dir_ / "no" / "such" / "dir.zuvp"), CodecError);
}

TEST(CodecSettings, DefaultsAreTheBuiltInKeys) {
  const CodecSettings s = GetCodecSettings();
  EXPECT_EQ(s.fileKey, "MVKRPQZBNSWFHD902413OCKRIVERMEADOWLANTERNBYTES");
  EXPECT_EQ(s.fileKey.size(), 46u);
  EXPECT_EQ(DefaultScrambleKey(), "quvomex");
  EXPECT_EQ(CipherDefaultKey(), "WQRMZT8BorealSUNDERPIKEXO");
  // A 25-character key falls on the single DES side of the length rule tested below, so as a DES
  // key just its first eight characters would count.
  EXPECT_EQ(CipherDefaultKey().size(), 25u);
}

// ---- DES --------------------------------------------------------------------------------------

struct DesCase {
  const char* name;
  // Characters, not bytes: codes above 127 take two UTF-8 bytes here, which is why the binary keys
  // pass through Chars.
  std::string key;
  std::string iv;
  std::string plain;
  std::string cipherHex;
};

// Vectors: FIPS 81 CBC example, NIST SP 800-67 triple-DES example (CBC, zero IV), the rest checked
// with `openssl enc -des-cbc / -des-ede3-cbc`. All include the PKCS #5 padding block.
TEST(DesCipher, KnownVectors) {
  const DesCase cases[] = {
      {"fips81", Chars("\x01\x23\x45\x67\x89\xab\xcd\xef"), Chars("\x12\x34\x56\x78\x90\xab\xcd\xef"),
       "Now is the time for all ", "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F662C16A27E4FCF277"},
      {"sp800-67", Chars("\x01\x23\x45\x67\x89\xab\xcd\xef\x23\x45\x67\x89\xab\xcd\xef\x01\x45\x67\x89\xab\xcd\xef\x01\x23"),
       "", "The qufck brown fox jump", "A826FD8CE53B855F854B649A0A3903C970D563820AFE8B35C45F55A7A0480AD8"},
      {"ascii-single", "12345678", "12345678", "12345678", "3D7595A98BFF809D5EEEA9668B47F4A5"},
      {"ascii-triple", "123456789012345678901234", "12345678", "hello world", "589F847D1D9049E470F3B87CBB5C866F"},
      {"short-key-zero-filled", "abc", "abc", "", "1BDDF5423F7FF752"},
  };
  for (const auto& c : cases) {
    const Bytes cipher = DesCipher(ToBytes(c.plain), c.key, c.iv, DesDirection::kEncrypt);
    EXPECT_EQ(HexOf(cipher), c.cipherHex) << c.name;
    const Bytes plain = DesCipher(cipher, c.key, c.iv, DesDirection::kDecrypt);
    // The core keeps the padding: n bytes of value n.
    ASSERT_EQ(plain.size(), cipher.size()) << c.name;
    // Decryption returns the padding with the text, so the last byte tells how much to cut. "hello
    // world" has 11 bytes and gets 8 - 11 % 8 = 5; "12345678" fills its block and gets 8.
    const std::size_t pad = plain.back();
    EXPECT_EQ(pad, 8 - c.plain.size() % 8) << c.name;
    EXPECT_EQ(ToByteText(plain).substr(0, c.plain.size()), c.plain) << c.name;
  }
}

// 24 characters select triple DES, but 25 fall back to single DES. Adding one character to a key
// can therefore change the algorithm, and data encrypted before no longer decrypts.
TEST(DesCipher, KeyLengthSelectsTheAlgorithm) {
  const std::string key24 = "123456789012345678901234";
  const std::string key25 = key24 + "5";
  // 25 characters: single DES with the first 8, exactly like the 8-character key.
  EXPECT_EQ(DesEncryptTextToHex("hello world", key25, "12345678"),
            DesEncryptTextToHex("hello world", "12345678", "12345678"));
  // 24 characters: triple DES, different from single DES with its first 8.
  EXPECT_NE(DesEncryptTextToHex("hello world", key24, "12345678"),
            DesEncryptTextToHex("hello world", "12345678", "12345678"));
  // Triple DES with three equal keys is single DES.
  EXPECT_EQ(DesEncryptTextToHex("x", "abcdefghabcdefghabcdefgh", "iv"), DesEncryptTextToHex("x", "abcdefgh", "iv"));
}

TEST(DesCipher, PaddingAlwaysAddsOneToEightBytes) {
  // The sizes lie on both sides of a block boundary: 7 bytes give 8, while 8 and 9 give 16. A full
  // block still gets padding, or the last text byte would be read as a pad length.
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u}) {
    const Bytes c = DesCipher(Bytes(n, 'a'), "key", "key", DesDirection::kEncrypt);
    EXPECT_EQ(c.size(), (n / 8 + 1) * 8) << n;
  }
}

// DES uses 56 of the 64 key bits. '1' (0x31) becomes '0' (0x30), '2' becomes '3' and so on, so two
// different key texts encrypt alike.
TEST(DesCipher, ParityBitsAreIgnored) {
  // Flipping the low bit of every key byte changes only parity bits.
  EXPECT_EQ(DesEncryptTextToHex("data", "12345678", "iv"), DesEncryptTextToHex("data", "03254769", "iv"));
}

TEST(DesCipher, DecryptIgnoresATrailingPartialBlockAndEmptyInput) {
  const Bytes c = DesCipher(ToBytes("12345678"), "12345678", "12345678", DesDirection::kEncrypt);
  Bytes longer = c;
  // 16 cipher bytes and 2 more make 18, of which the two whole blocks are decrypted. Three bytes
  // hold no whole block and give an empty result, not an error.
  longer.push_back(0x55);
  longer.push_back(0x66);
  EXPECT_EQ(DesCipher(longer, "12345678", "12345678", DesDirection::kDecrypt),
            DesCipher(c, "12345678", "12345678", DesDirection::kDecrypt));
  EXPECT_TRUE(DesCipher(Bytes{1, 2, 3}, "k", "k", DesDirection::kDecrypt).empty());
  EXPECT_TRUE(DesCipher(Bytes{}, "k", "k", DesDirection::kDecrypt).empty());
}

// A key character must fit in one byte. The check covers the characters the cipher uses, counted
// as characters and not as UTF-8 bytes, and applies to decryption as well.
TEST(DesCipher, KeyCharactersAbove255Raise) {
  EXPECT_THROW(DesEncryptTextToHex("x", "中文key", "iv"), CodecError);
  EXPECT_THROW(DesDecryptText("12345678", "中文key", "iv"), CodecError);
  // Beyond the eight characters single DES uses they do not matter.
  EXPECT_NO_THROW(DesEncryptTextToHex("x", "12345678中", "iv"));
}

// An IV character above 255 is cut to its low byte, where the same character in the used part of a
// key raises.
TEST(DesCipher, IvTakesTheLowByteOfEachCharacter) {
  // U+4E41 has low byte 0x41 = 'A'.
  EXPECT_EQ(DesEncryptTextToHex("x", "key", "\xE4\xB9\x81"), DesEncryptTextToHex("x", "key", "A"));
  // Past eight characters the IV text is ignored; a short one is zero-filled.
  EXPECT_EQ(DesEncryptTextToHex("x", "key", "12345678"), DesEncryptTextToHex("x", "key", "123456789abc"));
  EXPECT_EQ(DesEncryptTextToHex("x", "key", "12"), DesEncryptTextToHex("x", "key", "12\0\0"s));
}

TEST(DesWrappers, TextAndByteFormsAgree) {
  const std::string key = "Pass phrase 15c";
  const std::string plain = "UseCatcheData=1\r\nVYX_APP_Info={\"a\":1}\r\n";
  const std::string b64 = DesEncryptTextToBase64(plain, key, key);
  EXPECT_EQ(b64, DesEncryptBytesToBase64(ToBytes(plain), key, key));
  // 39 text bytes and one byte of padding make 40, five whole blocks.
  EXPECT_EQ(Base64DecodeByteText(b64).size() % 8, 0u);
  EXPECT_EQ(DesEncryptTextToHex(plain, key, key), BytesToHex(Base64DecodeByteText(b64)));
  // Decryption trims: the padding and the trailing line break go.
  EXPECT_EQ(DesDecryptText(Base64DecodeByteText(b64), key, key), "UseCatcheData=1\r\nVYX_APP_Info={\"a\":1}");
  EXPECT_EQ(DesDecryptBytesToUTF8(Base64DecodeBytes(b64), key, key), "UseCatcheData=1\r\nVYX_APP_Info={\"a\":1}");
  EXPECT_EQ(DesEncryptTextToBase64("hello world", "12345678", "12345678"), "CyqS6B+0nOGkMmaqyup7gQ==");
}

// Padding bytes have the values 1 to 8, all below the blank, so trimming both ends removes them
// without reading the length. Blanks and line breaks that belong to the text go too; a caller that
// needs the exact ends must use DesCipher and cut the padding itself.
TEST(DesWrappers, DecryptTrimsLeadingAndTrailingControlCharacters) {
  const std::string key = "12345678";
  EXPECT_EQ(DesDecryptText(ToByteText(DesCipher(ToBytes(" \t a b \x01"), key, key, DesDirection::kEncrypt)), key, key),
            "a b");
  // Exactly 8 bytes: a whole padding block of 0x08 bytes, all trimmed.
  EXPECT_EQ(DesDecryptText(ToByteText(DesCipher(ToBytes("12345678"), key, key, DesDirection::kEncrypt)), key, key),
            "12345678");
  // Bytes above 127 are not blanks.
  EXPECT_EQ(DesDecryptText(ToByteText(DesCipher(ToBytes("\xe9\xff"), key, key, DesDirection::kEncrypt)), key, key),
            "\xe9\xff");
}

TEST(DesWrappers, Utf8DecryptionReadsUtf8AndReplacesInvalidBytes) {
  const std::string key = "123456789012345678901234";
  const std::string text = "中文 text";
  // This form reads the decrypted bytes as UTF-8 and replaces what is invalid, while
  // DesDecryptText hands back bytes such as E9 FF as they are.
  EXPECT_EQ(DesDecryptBytesToUTF8(DesCipher(ToBytes(text), key, key, DesDirection::kEncrypt), key, key), text);
  const Bytes bad = DesCipher(ToBytes("a\xff"), key, key, DesDirection::kEncrypt);
  EXPECT_EQ(DesDecryptBytesToUTF8(bad, key, key), "a\xEF\xBF\xBD");
  // Wrong key: garbage, but no crash and valid UTF-8.
  EXPECT_TRUE(IsValidUtf8(DesDecryptBytesToUTF8(bad, "other key", "other key")));
}

// ---- MD5 --------------------------------------------------------------------------------------

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"中", "aed1dfbc31703955e64806b799b67645"},  // of the UTF-8 bytes
  };
  for (const auto& [text, md5] : cases) EXPECT_EQ(MD5Hex(text), md5) << text;
  // Base64 is taken over the 16 digest bytes, not the 32 hex digits: "kAFQ" decodes to 90 01 50,
  // the start of the hex form above.
  EXPECT_EQ(MD5Base64("abc"), "kAFQmDzST7DWlj99KOF/cg==");
}

// ---- Base64 -----------------------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, b64] : cases) {
    EXPECT_EQ(Base64EncodeBytes(std::string_view(plain)), b64);
    EXPECT_EQ(Base64EncodeBytes(ToBytes(plain)), b64);
    // ASCII has the same bytes in UTF-8 and GBK, so the text forms agree with the byte forms here.
    EXPECT_EQ(Base64EncodeText(plain), b64);
    EXPECT_EQ(Base64DecodeByteText(b64), plain);
    EXPECT_EQ(Base64DecodeText(b64), plain);
  }
}

TEST(Base64, AllByteValuesRoundTripWithoutLineBreaks) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  for (int rep = 0; rep < 4; ++rep) all.insert(all.end(), all.begin(), all.begin() + 256);
  const std::string b64 = Base64EncodeBytes(all);
  EXPECT_EQ(b64.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(Base64DecodeBytes(b64), all);
}

// Four GBK bytes give six digits and "=="; the six UTF-8 bytes of the same text would give eight
// digits and no "=". Encoded text therefore reads back correctly just under the code page it was
// written with.
TEST(Base64, TextFormsUseTheAnsiCodePage) {
  EXPECT_EQ(Base64EncodeText("中文"), "1tDOxA==");  // GBK D6 D0 CE C4
  EXPECT_EQ(Base64DecodeText("1tDOxA=="), "中文");
}

// Nothing here raises, so damaged data comes back shorter or empty without notice. Each digit
// carries six bits: "Zm9vY" has 30, enough for three bytes, and the last six are dropped.
TEST(Base64, DecodingIsLenient) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},  // line breaks skipped
      {" Zm9v YmFy ", "foobar"},
      {"Zm9vYg", "foob"},          // padding missing
      {"Zm9vY", "foo"},            // a lone last character holds no byte
      {"Zg==Zm9v", "f"},           // stops at the first "="
      {"Zm9v*YmFy!", "foobar"},    // other characters skipped
      {"!!!", ""},
      {"=", ""},
      {"\xe4\xb8\xad", ""},
  };
  for (const auto& [b64, plain] : cases) EXPECT_EQ(Base64DecodeByteText(b64), plain) << b64;
}

// ---- URL --------------------------------------------------------------------------------------

TEST(UrlEncodeUTF8, KeepsTheUnreservedSetAndEncodesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b@c", "a+b%40c"},
      {"AZaz09", "AZaz09"},
      {"!$'()*-._", "!$'()*-._"},
      {"~#&=+/?%", "%7E%23%26%3D%2B%2F%3F%25"},
      {"中", "%E4%B8%AD"},
      {"\r\n", "%0D%0A"},
      {"", ""},
  };
  for (const auto& [text, enc] : cases) {
    EXPECT_EQ(UrlEncodeUTF8(text), enc) << text;
    EXPECT_EQ(UrlDecodeUTF8(enc), text) << enc;
  }
  EXPECT_EQ(UrlEncodeForm("a b@c"), "a+b@c");
}

TEST(UrlDecodeUTF8, EscapesAndPlainCharacters) {
  // "%%" stands for one percent sign. Escaped bytes are read together as UTF-8, so the three in
  // "%e4%b8%ad" form one character.
  const std::pair<std::string, std::string> cases[] = {
      {"100%%", "100%"},
      {"%e4%b8%ad", "中"},
      {"a+b", "a b"},
      {"中+文", "中 文"},     // literal characters keep their text
      {"%FF", "\xEF\xBF\xBD"},  // not UTF-8: replacement character
      {"%00", "\0"s},
  };
  for (const auto& [enc, text] : cases) EXPECT_EQ(UrlDecodeUTF8(enc), text) << enc;
}

// "a%%%" fails because the first two signs form a pair and the third has no digits after it.
TEST(UrlDecodeUTF8, BadEscapesRaise) {
  for (const std::string bad : {"%", "%4", "abc%2", "%G1", "%4G", "a%%%", "% 1"}) {
    EXPECT_THROW(UrlDecodeUTF8(bad), CodecError) << bad;
  }
  try {
    UrlDecodeUTF8("ab%zz");
    FAIL() << "no error";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("%zz"), std::string::npos) << e.what();
    // Positions count from 1: the "%" in "ab%zz" is the third character.
    EXPECT_NE(std::string(e.what()).find("position 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace torvan::util
