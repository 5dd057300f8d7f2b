/*
 * Carries out a session's outside requests over two kinds of HTTP client and over UDP. GETs share
 * http_, so headers set by one call also apply to later ones, while each POST builds its own
 * options and leaves that client alone. Header lists hold only names, whose values are read from
 * the share list at the time of the call. Failed POSTs throw HttpError, whereas ExecHttpRequest
 * and the UDP calls turn failures into ordinary results.
 */
#include "integration/messaging/session_network.h"

#include "integration/messaging/udp_client.h"
#include "util/codepage.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

// The body as text: replies are read as UTF-8, and bytes that are not become U+FFFD.
std::string ReplyText(const HttpResponse& r) {
  if (!r.ok()) throw HttpError(r.failure());
  return util::SanitizeUtf8(r.body);
}

std::string BadHeader(std::string_view name) {
  // Names the header but leaves out its value, which comes from the session's share list.
  return "the request header '" + std::string(name) + "' cannot be sent: its name or value " +
         "holds characters a header cannot carry";
}

struct Field {
  std::string name, value, kind;
};

// The entries of a field list, up to the first empty one.
std::vector<Field> Fields(std::string_view list) {
  std::vector<Field> out;
  // "a<c>1<c>0<p>b<c>2<c>1" gives {a, 1, 0} and {b, 2, 1}. An entry without a kind gets an empty
  // one, which the multipart POST skips and the form POST ignores.
  for (const auto& entry : util::GetItems(list, "<p>")) {
    out.push_back({util::GetItem(entry, "<c>", 1), util::GetItem(entry, "<c>", 2),
                   util::GetItem(entry, "<c>", 3)});
  }
  return out;
}

}  // namespace

// Both arguments are kept as references, so they must outlive this object, and later changes to
// the share list are seen by the next request.
SessionNetwork::SessionNetwork(const util::TextList& shares, const std::string& systemPath)
    : shares_(shares), systemPath_(systemPath) {
  // Puts the default limits into http_ at once, so the session client is bounded even before the
  // server's settings are applied.
  Configure(settings_);
}

void SessionNetwork::Configure(const NetworkSettings& settings) {
  settings_ = settings;
  HttpOptions& o = http_.options();
  o.timeoutMs = settings_.httpTimeoutMs;
  o.connectTimeoutMs = settings_.httpConnectTimeoutMs;
  o.maxBodyBytes = settings_.maxReplyBytes;
  o.closeConnection = true;
}

// Repeats the limits that Configure sets on the session client; a new limit has to be added in
// both places to cover GETs and POSTs alike.
HttpOptions SessionNetwork::FreshOptions() const {
  HttpOptions o;
  o.timeoutMs = settings_.httpTimeoutMs;
  o.connectTimeoutMs = settings_.httpConnectTimeoutMs;
  o.maxBodyBytes = settings_.maxReplyBytes;
  o.closeConnection = true;
  return o;
}

std::vector<std::string> SessionNetwork::HeaderLines(std::string_view HeadStr) const {
  std::vector<std::string> lines;
  for (const auto& name : util::GetItems(HeadStr, ",")) {
    const std::string value = shares_.value(name);
    // Checked before the empty test, so a malformed name is refused even when it has no value to
    // send.
    if (!IsHeaderName(name) || !IsHeaderValue(value)) throw HttpError(BadHeader(name));
    if (!value.empty()) lines.push_back(name + ": " + value);
  }
  return lines;
}

void SessionNetwork::ExecHttpRequest(util::TextList& ReturnStr, const std::string& HttpRep,
                                     std::string_view HeadStr) {
  try {
    for (const auto& name : util::GetItems(HeadStr, ",")) {
      // Headers are set one by one on the lasting client: when a name is refused, those before it
      // stay set for later GETs, and this GET is not sent.
      if (!http_.SetHeader(name, shares_.value(name))) throw HttpError(BadHeader(name));
    }
    ReturnStr.setText(ReplyText(http_.Get(HttpRep)));
  } catch (const std::exception& e) {
    ReturnStr.setText(e.what());
  }
}

std::string SessionNetwork::ExecHttpRequestSample(const std::string& HttpRep) {
  return ReplyText(http_.Get(HttpRep));
}

std::string SessionNetwork::GetHttpPostCode(std::string_view HeadStr, const std::string& URL,
                                            std::string_view P_and_V_List) {
  std::vector<FormField> form;
  // Only name and value are passed on; the moves are fine because Fields returns a list made for
  // this loop.
  for (auto& f : Fields(P_and_V_List)) form.push_back({std::move(f.name), std::move(f.value)});
  HttpOptions o = FreshOptions();
  // Throws on a bad header before the request is sent.
  o.headers = HeaderLines(HeadStr);
  return ReplyText(HttpPostForm(URL, form, o));
}

void SessionNetwork::ExecHttpPost(util::TextList& ReturnStr, std::string_view HeadStr,
                                  const std::string& URL, std::string_view P_and_V_List) {
  // All parts, file contents included, are gathered before the POST, so one refused file means
  // that nothing is sent.
  std::vector<MultipartPart> parts;
  for (auto& f : Fields(P_and_V_List)) {
    if (f.kind == "0" || f.kind == "1") {
      parts.push_back({f.kind == "0" ? MultipartPart::Kind::Field : MultipartPart::Kind::Utf8Field,
                       std::move(f.name), std::move(f.value), {}});
    } else if (f.kind == "2") {
      auto inside = util::ResolveInside(systemPath_, f.value);
      if (!inside) throw HttpError("the file '" + f.value + "' is not sent: " + inside.error());
      // Reads the path that ResolveInside returned, not the one given in the field, so the file
      // checked is the file read. A file over maxFileBytes is not sent.
      auto bytes = util::ReadFile(inside->path, settings_.maxFileBytes);
      if (!bytes) throw HttpError("the file '" + f.value + "' is not sent: " + bytes.error());
      // The part carries only the last component of the path as its file name, which keeps the
      // server's folders out of the request.
      parts.push_back({MultipartPart::Kind::File, std::move(f.name), std::move(*bytes),
                       inside->path.filename().string()});
    }
  }
  HttpOptions o = FreshOptions();
  o.headers = HeaderLines(HeadStr);
  ReturnStr.setText(ReplyText(HttpPostMultipart(URL, parts, o)));
}

int SessionNetwork::SendSMS(std::string_view value) {
  auto r = UdpRequest(settings_.smsHost, settings_.smsPort, "Send_SMS;" + std::string(value),
                      settings_.udpTimeoutMs);
  // An empty r means sending or receiving failed, and an empty inner value means no reply came in
  // time; both give the same code, as does a reply that is not a number.
  if (!r || !r->has_value()) return kSmsFailure;
  return util::StrToIntDef(util::SanitizeUtf8(**r), kSmsFailure);
}

std::string SessionNetwork::SendUDPServer(std::string_view SIP, int SPort, std::string_view value) {
  auto r = UdpRequest(SIP, SPort, value, settings_.udpTimeoutMs);
  // Here the two cases stay apart: "UnKnown Error" for a failure, empty text for a time-out. An
  // empty reply datagram also reads as empty text.
  if (!r) return std::string(kUdpFailure);
  return r->has_value() ? util::SanitizeUtf8(**r) : std::string();
}

}  // namespace torvan::integration
