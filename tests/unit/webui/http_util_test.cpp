/*
 * Pins the results of the free functions that take apart HTTP input and build header values:
 * queries, percent escapes, file paths, MIME types, download names and multipart bodies. Each test
 * calls its function directly on literal input, with no server or session. Only the path test
 * touches the disk, because a link must really exist before it can be followed.
 */
#include "webui/http_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace torvan::webui {
namespace {

namespace fs = std::filesystem;

TEST(HttpUtil, QueryKeepsOrderAndDecodes) {
  // The empty piece between the two ampersands gives no entry, so six pieces make five, and the
  // second x is kept beside the first.
  auto q = ParseQuery("HYDWID=abc&PageName=%E4%B8%AD&x=a+b&flag&&x=2");
  ASSERT_EQ(q.count(), 5u);
  EXPECT_EQ(q[0], "HYDWID=abc");
  EXPECT_EQ(q[1], "PageName=中");
  EXPECT_EQ(q[2], "x=a b");
  EXPECT_EQ(q[3], "flag=");
  EXPECT_EQ(q[4], "x=2");
  // Escapes without two hex digits stay as they are.
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

TEST(HttpUtil, SafeJoinStaysInsideTheFolder) {
  const fs::path root = fs::temp_directory_path() / ("torvan-safe-" + std::to_string(::getpid()));
  fs::create_directories(root / "sub");
  std::ofstream(root / "sub" / "a.txt") << "x";
  // The link lies inside the root but leads out of it, so link/passwd is refused only if links are
  // resolved.
  fs::create_directory_symlink("/etc", root / "link");
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"sub/a.txt", true}, {"sub//./a.txt", true}, {"sub/%61.txt", true},
      {"../x", false},     {"sub/../../x", false}, {"%2e%2e/x", false},
      {"sub\\a.txt", false}, {"a%00b", false},     {"link/passwd", false},
      {"", false},         {"C:/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeJoin(root, c.path).has_value(), c.ok) << c.path;
  fs::remove_all(root);
}

TEST(HttpUtil, MimeTypes) {
  EXPECT_EQ(MimeType("a.PNG"), "image/png");
  EXPECT_EQ(MimeType("x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(MimeType("r.xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(MimeType("noext"), "application/octet-stream");
}

TEST(HttpUtil, AttachmentNamesAreUtf8Safe) {
  // Each of the two characters is three UTF-8 bytes and each byte becomes one underscore, hence
  // six.
  EXPECT_EQ(AttachmentDisposition("报表 1.xlsx"),
            "attachment; filename=\"______ 1.xlsx\"; filename*=UTF-8''%E6%8A%A5%E8%A1%A8%201.xlsx");
  EXPECT_EQ(AttachmentDisposition("a\"b.txt"), "attachment; filename=\"a_b.txt\"; filename*=UTF-8''a%22b.txt");
}

TEST(HttpUtil, MultipartParts) {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n{\"vx1\":{}}\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"我的.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--XyZ--\r\n";
  auto parts = ParseMultipart(body, "multipart/form-data; boundary=XyZ");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "v");
  EXPECT_EQ(parts[0].body, "{\"vx1\":{}}");
  EXPECT_EQ(parts[1].fileName, "我的.txt");
  EXPECT_EQ(parts[1].contentType, "text/plain");
  EXPECT_EQ(parts[1].body, "line1\r\nline2");
  EXPECT_TRUE(ParseMultipart(body, "multipart/form-data").empty());
  // Sixty bytes end one short of the first part's closing brace, so no delimiter follows and even
  // that part is dropped.
  EXPECT_TRUE(ParseMultipart(body.substr(0, 60), "multipart/form-data; boundary=XyZ").empty());
}

}  // namespace
}  // namespace torvan::webui
