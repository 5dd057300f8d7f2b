#pragma once
// An HTTP request sent to a local port whose answer is read later, with a bound on the wait: for
// tests that show one request does not hold up another.

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace torvan::testing {

// A request whose answer is not read yet.
class PendingRequest {
  using tcp = boost::asio::ip::tcp;
  using StringRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using StringResponse = boost::beast::http::response<boost::beast::http::string_body>;

 public:
  PendingRequest(int port, const std::string& target, const std::string& body) : stream_(io_) {
    stream_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    StringRequest req{body.empty() ? boost::beast::http::verb::get : boost::beast::http::verb::post,
                      target, 11};
    req.set(boost::beast::http::field::host, "127.0.0.1");
    if (!body.empty()) {
      req.set(boost::beast::http::field::content_type, "application/json");
      req.body() = body;
      req.prepare_payload();
    }
    boost::beast::http::write(stream_, req);
  }
  // The answer, or nullopt when none came within `limit`.
  std::optional<StringResponse> answer(std::chrono::milliseconds limit) {
    // The stream's time-out holds for asynchronous operations only.
    stream_.expires_after(limit);
    boost::beast::flat_buffer buffer;
    StringResponse res;
    boost::beast::error_code ec;
    boost::beast::http::async_read(stream_, buffer, res, [&ec](boost::beast::error_code e, std::size_t) { ec = e; });
    io_.run();
    if (ec) return std::nullopt;
    return res;
  }

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_;
};

}  // namespace torvan::testing
