#pragma once
// Payments through the payment service: the browser is sent to its payment page, or its address
// is drawn as a QR code.

#include <string>
#include <string_view>

#include "logic/run.h"

namespace torvan::integration {

inline constexpr std::string_view kPayPath = "/cpay/qrcode_disposable_payment";

// The payment address: service + path + "?out_shop_id=" shop + "&total_fee=" amount +
// "&trade_num=" trade, then `extra` as it stands (further "&" pairs). Shop, amount and trade
// number are URL-encoded, so that a value cannot add or change a query pair.
std::string PaymentAddress(std::string_view service, std::string_view shop, std::string_view amount,
                           std::string_view trade, std::string_view extra);

// Command: UseVYXPay(mode;payment;amountOrImage)
// Arguments: mode - "1" opens the payment page with the amount of the third argument, "3" with
//            the amount of the payment data, "2" draws the address (amount from the payment
//            data) as a QR code into the image control of the third argument; other modes do
//            nothing; payment - shop <p> amount <p> trade number <p> extra query text (control
//            values substituted); amountOrImage - the amount (mode 1) or the image control
//            (mode 2) (control values substituted)
// Effect: modes 1 and 3 send the browser to the payment address (the setting PayUrl) without
//         the leave-page question; mode 2 runs CreateEWM(address;image;1). Fails when PayUrl is
//         not set, and in mode 2 as CreateEWM fails.
void Cmd_UseVYXPay(logic::Run& run, std::string_view text);

}  // namespace torvan::integration
