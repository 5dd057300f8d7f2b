#include "support/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

namespace torvan::testing {

HttpReply HttpCall(int port, const std::string& method, const std::string& target,
                   const std::string& body,
                   const std::string& contentType,
                   const std::vector<std::pair<std::string, std::string>>& headers) {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  http::request<http::string_body> req{method == "POST" ? http::verb::post : http::verb::get,
                                       target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) req.set(name, value);
  // A POST without a body still gets its Content-Length of 0. prepare_payload derives the length
  // from the body, so it comes after the assignment.
  if (!body.empty() || method == "POST") {
    req.set(http::field::content_type, contentType);
    req.body() = body;
    req.prepare_payload();
  }
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  boost::system::error_code ec;
  // The error code keeps a peer that has closed already from turning a complete reply into an
  // exception.
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  return {res.result_int(), res.body(), std::string(res[http::field::content_type]),
          std::string(res["Content-Security-Policy"]),
          std::string(res["X-Content-Type-Options"])};
}

}  // namespace torvan::testing
