// JiaMiJieMi: the keyed scrambler, DES-CBC in its text forms, and HMAC through the local HMAC
// service on the loopback address.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <stdexcept>
#include <string>

#include "logic/functions.h"
#include "util/codec.h"
#include "util/codepage.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

// Fills only empty fields, so a second pass changes nothing: the HMAC path runs it in CipherValue
// and again in HmacQuery. Direction and keyForm get no default.
void ApplyDefaults(CipherRequest& r) {
  if (r.key.empty()) r.key = util::CipherDefaultKey();
  if (r.algorithm.empty()) r.algorithm = "0";
  if (r.outputForm.empty()) r.outputForm = "Hex";
  if (r.inputForm.empty()) r.inputForm = "Base64";
}

// For encryption, inputForm picks how the text becomes bytes and outputForm how the cipher bytes
// are written. Decryption needs inputForm "Base64Jie", and outputForm then picks the character set
// of the plain text.
std::string DesValue(const CipherRequest& r) {
  // The key also serves as the initialisation text.
  const std::string key = r.keyForm == "Base64" ? util::Base64DecodeText(r.key) : r.key;
  const std::string& out = r.outputForm;
  const std::string& in = r.inputForm;
  if (r.direction == "0") {
    if (out == "Base64") {
      if (in == "UTF8") return util::DesEncryptTextToBase64(r.text, key, key);
      // "Base64" does not decode the input here: the text is first encoded, and that encoding is
      // what gets encrypted, so "abc" goes in as "YWJj".
      if (in == "Base64") return util::DesEncryptTextToBase64(util::Base64EncodeText(r.text), key, key);
      if (in == "WORD") return util::DesEncryptTextToBase64(util::ToAnsi(r.text), key, key);
    } else if (out == "Hex") {
      if (in == "UTF8" || in == "WORD")
        return util::DesEncryptTextToHex(util::Utf8ToByteText(r.text), key, key);
      if (in == "Base64") return util::DesEncryptTextToHex(util::Base64EncodeText(r.text), key, key);
    }
  } else if (r.direction == "1" && in == "Base64Jie") {
    if (out == "UTF8") return util::DesDecryptBytesToUTF8(util::Base64DecodeBytes(r.text), key, key);
    if (out == "WORD")
      return util::ByteTextToUtf8(util::DesDecryptText(util::Base64DecodeByteText(r.text), key, key));
  }
  // An unmatched combination returns the input unchanged and raises no error. Decryption with both
  // forms left at their defaults ends here, because inputForm is then "Base64".
  return r.text;
}

}  // namespace

// Works on a defaulted copy, so it also accepts a request that has not been through CipherValue.
std::string HmacQuery(const CipherRequest& request) {
  CipherRequest r = request;
  ApplyDefaults(r);
  return "UTYPE=HMAC_SHA&MSG=" + util::UrlEncodeForm(r.text) + "&KEY=" + util::UrlEncodeForm(r.key) +
         "&Length=" + (r.algorithm == "1" ? "1" : "256") + "&ReturnType=" + r.outputForm +
         "&MSGStyle=" + r.inputForm + "&SecretStyle=" + r.keyForm;
}

// fetch is called only for algorithms "1" and "2"; an unknown algorithm, or an unknown scrambler
// direction, hands the text back unchanged.
std::string CipherValue(CipherRequest request, const HmacFetcher& fetch) {
  ApplyDefaults(request);
  const std::string& alg = request.algorithm;
  if (alg == "0") {
    if (request.direction == "0") return util::ScrambleToHex(request.text, request.key);
    if (request.direction == "1") return util::UnscrambleFromHex(request.text, request.key);
    return request.text;
  }
  if (alg == "1" || alg == "2") return fetch(HmacQuery(request));
  if (alg == "3") return DesValue(request);
  return request.text;
}

std::string HttpGetLoopback(int port, std::string_view query, int timeoutMs) {
  namespace beast = boost::beast;
  namespace http = beast::http;
  namespace net = boost::asio;
  using tcp = net::ip::tcp;

  const std::string where = "HMAC service 127.0.0.1:" + std::to_string(port);
  // Must come before the cast to unsigned short below, which would wrap 70000 to port 4464.
  if (port < 1 || port > 65535) throw std::runtime_error(where + ": invalid port");

  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  // One deadline for connect, request and reply; the stream cancels whatever is pending then.
  stream.expires_after(std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1));
  beast::error_code ec;
  // The extra parameters let one handler serve connect, which passes only an error, and write and
  // read, which also pass a byte count.
  auto done = [&ec](beast::error_code e, auto&&...) { ec = e; };
  // Runs the one pending operation to its end, so the steps stay sequential while the stream's
  // deadline still applies. Without restart() the next run() would return at once, leaving its
  // operation undone.
  auto runStep = [&](const char* step) {
    ioc.run();
    ioc.restart();
    if (ec) throw std::runtime_error(where + ": " + step + ": " + ec.message());
  };

  stream.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
                       done);
  runStep("connect");

  // The query goes into the request target as it is, so it must already be percent-encoded.
  http::request<http::empty_body> req{http::verb::get, "/?" + std::string(query), 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(http::field::connection, "close");
  http::async_write(stream, req, done);
  runStep("request");

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A reply body above 1,048,576 bytes fails the "reply" step.
  parser.body_limit(1 << 20);
  http::async_read(stream, buffer, parser, done);
  runStep("reply");

  // The reply is already complete, so a failed shutdown must not discard it.
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);

  const auto& res = parser.get();
  const unsigned status = res.result_int();
  // Redirects are not followed: a 302 throws just as a 500 does.
  if (status < 200 || status >= 300)
    throw std::runtime_error("HTTP/1.1 " + std::to_string(status) + " " + std::string(res.reason()));
  return util::SanitizeUtf8(res.body());
}

}  // namespace torvan::logic
