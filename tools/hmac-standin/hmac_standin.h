#pragma once
// A stand-in for the local HMAC service, for tests and local runs: an HTTP server on 127.0.0.1 that
// answers GET /?UTYPE=HMAC_SHA&MSG=..&KEY=..&Length=1|256&ReturnType=..&MSGStyle=..&SecretStyle=..
// with the HMAC (SHA-1 for Length 1, SHA-256 for 256) of MSG keyed with KEY.
//
// Forms (MSGStyle, SecretStyle): "Base64" and "Hex" are decoded to bytes; "UTF8", "Text" and ""
// take the text's UTF-8 bytes. ReturnType: "Hex" (upper-case digits) or "Base64". Problems are
// answered with status 200 and a text starting "ERROR:", as the real service does.
//
// Header-only so that a test can run it in process; tools/hmac-standin/main.cpp makes a program.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "util/codec.h"

namespace torvan::tools {

// name=value pairs of a query text, percent-decoded.
inline std::map<std::string, std::string> ParseQuery(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    try {
      out[util::UrlDecodeUTF8(pair.substr(0, eq))] =
          eq == std::string_view::npos ? std::string() : util::UrlDecodeUTF8(pair.substr(eq + 1));
    } catch (const util::CodecError&) {
      out["?"] = "bad escape";
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

inline std::optional<std::string> DecodeForm(const std::string& text, const std::string& form) {
  if (form.empty() || form == "UTF8" || form == "Text") return text;
  if (form == "Base64") return util::Base64DecodeByteText(text);
  if (form == "Hex") {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      int v = 0;
      for (std::size_t k = i; k < i + 2; ++k) {
        const char c = text[k];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
      }
      bytes.push_back(static_cast<char>(v));
    }
    return bytes;
  }
  return std::nullopt;
}

// The answer of the service to a query (without "?").
inline std::string HmacStandInAnswer(std::string_view query) {
  auto params = ParseQuery(query);
  if (params["UTYPE"] != "HMAC_SHA") return "ERROR: unknown UTYPE";
  const EVP_MD* md = params["Length"] == "1" ? EVP_sha1() : params["Length"] == "256" ? EVP_sha256() : nullptr;
  if (md == nullptr) return "ERROR: Length must be 1 or 256";
  const auto msg = DecodeForm(params["MSG"], params["MSGStyle"]);
  if (!msg) return "ERROR: MSG is not in the form " + params["MSGStyle"];
  const auto key = DecodeForm(params["KEY"], params["SecretStyle"]);
  if (!key) return "ERROR: KEY is not in the form " + params["SecretStyle"];
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(md, key->data(), static_cast<int>(key->size()),
       reinterpret_cast<const unsigned char*>(msg->data()), msg->size(), digest, &len);
  const std::string raw(reinterpret_cast<const char*>(digest), len);
  if (params["ReturnType"] == "Hex") return util::BytesToHex(raw);
  if (params["ReturnType"] == "Base64") return util::Base64EncodeBytes(raw);
  return "ERROR: unknown ReturnType " + params["ReturnType"];
}

// The server: listens on 127.0.0.1 (port 0 picks a free one), serves on its own thread.
class HmacStandIn {
 public:
  explicit HmacStandIn(unsigned short port = 0)
      : acceptor_(ioc_, {boost::asio::ip::address_v4::loopback(), port}) {
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~HmacStandIn() {
    ioc_.stop();
    thread_.join();
  }
  HmacStandIn(const HmacStandIn&) = delete;
  HmacStandIn& operator=(const HmacStandIn&) = delete;

  int port() const { return port_; }
  // Request targets received so far ("/?UTYPE=...").
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  using tcp = boost::asio::ip::tcp;

  struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(tcp::socket s, HmacStandIn* o) : stream(std::move(s)), owner(o) {}
    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> req;
    boost::beast::http::response<boost::beast::http::string_body> res;
    HmacStandIn* owner;

    void start() {
      stream.expires_after(std::chrono::seconds(10));
      auto self = shared_from_this();
      boost::beast::http::async_read(stream, buffer, req, [self](boost::beast::error_code ec, std::size_t) {
        if (ec) return;
        self->answer();
      });
    }
    void answer() {
      const std::string target(req.target());
      {
        std::lock_guard lock(owner->mutex_);
        owner->targets_.push_back(target);
      }
      const std::size_t q = target.find('?');
      res.version(11);
      res.result(boost::beast::http::status::ok);
      res.set(boost::beast::http::field::content_type, "text/plain; charset=utf-8");
      res.body() = HmacStandInAnswer(q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1));
      res.keep_alive(false);
      res.prepare_payload();
      auto self = shared_from_this();
      boost::beast::http::async_write(stream, res, [self](boost::beast::error_code, std::size_t) {
        boost::beast::error_code ignored;
        self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      });
    }
  };

  void accept() {
    acceptor_.async_accept([this](boost::beast::error_code ec, tcp::socket s) {
      if (ec) return;
      std::make_shared<Connection>(std::move(s), this)->start();
      accept();
    });
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace torvan::tools
