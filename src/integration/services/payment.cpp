#include "integration/services/payment.h"

#include "controls/commands/js_literal.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/text_list.h"

namespace torvan::integration {
namespace {

inline constexpr std::string_view kNoPayService = "the payment service address (PayUrl) is not set";

// Draws the address as a QR code through the QR command of the command table, as a one-line
// script of the same page.
void DrawPaymentCode(logic::Run& run, const std::string& address, const std::string& image) {
  const std::string& sep = run.session().LogicalVarCh;
  const std::string name = run.DesignName();
  util::TextList script{"<Control_" + name + ">",
                        "ExecLogical.SQLString1=CreateEWM(" + address + sep + image + sep + "1)",
                        "</Control_" + name + ">"};
  // Modes 0 and 1 take the script from the list given; a nested run keeps the difference.
  const logic::RunMode mode = run.mode == logic::kModeClick ? logic::kModeClick : logic::kModeOpen;
  logic::RResult r = logic::ExecLogicalSQLString(run.host(), &script, run.page().container,
                                                 run.PageCount(), name, mode);
  if (r.Id) return;
  // The one-line run appends its line number; the failure is this command's own.
  if (r.Info.ends_with(":1")) r.Info.resize(r.Info.size() - 2);
  run.Fail(r.Info);
}

}  // namespace

std::string PaymentAddress(std::string_view service, std::string_view shop, std::string_view amount,
                           std::string_view trade, std::string_view extra) {
  std::string s(service);
  s += kPayPath;
  s += "?out_shop_id=" + util::UrlEncodeUTF8(shop);
  s += "&total_fee=" + util::UrlEncodeUTF8(amount);
  s += "&trade_num=" + util::UrlEncodeUTF8(trade);
  s += extra;
  return s;
}

void Cmd_UseVYXPay(logic::Run& run, std::string_view) {
  const std::string mode = run.Arg(1);
  if (mode != "1" && mode != "2" && mode != "3") return;
  const std::string service = run.host().PayServiceUrl();
  if (service.empty()) return run.Fail(std::string(kNoPayService));
  const std::string data = run.SubstitutedArg(2);
  const std::string third = run.SubstitutedArg(3);
  const std::string amount = mode == "1" ? third : util::GetItem(data, "<p>", 2);
  const std::string address =
      PaymentAddress(service, util::GetItem(data, "<p>", 1), amount, util::GetItem(data, "<p>", 3),
                     util::GetItem(data, "<p>", 4));
  if (mode == "2") return DrawPaymentCode(run, address, third);
  run.host().AddJavaScript("window.onbeforeunload = null; window.location.href=\"" +
                           controls::JsLiteral(address) + "\";");
}

}  // namespace torvan::integration
