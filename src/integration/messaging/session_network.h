#pragma once
// The session module's outside connections: the session's HTTP client (cookies and custom headers
// kept for the session), fresh clients for the two kinds of POST, the SMS service and plain UDP
// requests. One per browser session, used from the thread that runs the session's request; no
// lock is shared with other sessions, and every call is bounded by its time-out.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "integration/http_client.h"
#include "util/text_list.h"

namespace torvan::integration {

struct NetworkSettings {
  long httpTimeoutMs = 30000;         // whole request, from connecting to the last reply byte
  long httpConnectTimeoutMs = 10000;  // connecting alone
  int udpTimeoutMs = 5000;            // waiting for the reply datagram
  std::string smsHost = "127.0.0.1";
  int smsPort = 9101;
  std::size_t maxReplyBytes = 16u * 1024 * 1024;
  // Largest file a multipart POST sends.
  std::uintmax_t maxFileBytes = 64u * 1024 * 1024;
};

// The code SendSMS gives for every failure, and the text SendUDPServer gives when sending or
// receiving fails.
inline constexpr int kSmsFailure = 99999;
inline constexpr std::string_view kUdpFailure = "UnKnown Error";

// A failed request of the operations that let errors reach their caller.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SessionNetwork {
 public:
  // `shares` is the session's share list (ShareValueData), whose values the header lists name;
  // `systemPath` the application folder, the only place files of a multipart POST come from.
  SessionNetwork(const util::TextList& shares, const std::string& systemPath);

  // Applies the server's settings (at session creation).
  void Configure(const NetworkSettings& settings);
  const NetworkSettings& settings() const { return settings_; }

  // GET on the session client after setting its headers from the header list (names separated
  // by ","; a name whose share value is empty or missing removes that header). The reply, or the
  // error's message, becomes the list's text. Never throws.
  void ExecHttpRequest(util::TextList& ReturnStr, const std::string& HttpRep,
                       std::string_view HeadStr);
  // GET on the session client with the headers it already has; the reply body. Throws HttpError.
  std::string ExecHttpRequestSample(const std::string& HttpRep);
  // Form-encoded POST of the field list ("name<c>value<c>kind" entries separated by "<p>", up to
  // the first empty entry) on a fresh client with the header list's headers; the reply body.
  // Throws HttpError.
  std::string GetHttpPostCode(std::string_view HeadStr, const std::string& URL,
                              std::string_view P_and_V_List);
  // Multipart POST of the field list on a fresh client: kind "0" a field, "1" a UTF-8 field, "2"
  // a file of the application folder sent as text/plain, other kinds skipped. The reply becomes
  // the list's text. Throws HttpError, before anything is sent when a file cannot be taken.
  void ExecHttpPost(util::TextList& ReturnStr, std::string_view HeadStr, const std::string& URL,
                    std::string_view P_and_V_List);
  // "Send_SMS;" + value to the SMS service; the decimal code of its reply, kSmsFailure on any
  // failure.
  int SendSMS(std::string_view value);
  // The value as one datagram to SIP:SPort; the reply, empty text when none came in time, and
  // kUdpFailure when sending or receiving failed.
  std::string SendUDPServer(std::string_view SIP, int SPort, std::string_view value);

 private:
  HttpOptions FreshOptions() const;
  // "Name: value" lines of the header list's non-empty values; throws HttpError for a name or
  // value that cannot travel as one header.
  std::vector<std::string> HeaderLines(std::string_view HeadStr) const;

  const util::TextList& shares_;
  const std::string& systemPath_;
  NetworkSettings settings_;
  SessionHttpClient http_;
};

}  // namespace torvan::integration
