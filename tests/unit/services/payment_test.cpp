/*
 * Exercises UseVYXPay, which builds a payment page address from a shop, a fee, a trade number and
 * extra text separated by <p>. Modes 1 and 3 send it to the browser as a script kept in the host's
 * javaScript list, mode 2 passes it to the CreateEWM command, and mode 4 succeeds without a
 * script. Tests clear the script list before comparing it where earlier commands may have filled
 * it.
 */
#include "integration/services/payment.h"

#include <gtest/gtest.h>

#include "integration/services/services.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using controls::testing::UiFixture;

// The QR command's texts, as the stand-in handler received them.
std::vector<std::string>& QrTexts() {
  // The handler is bound as a plain function with no object to keep state in, so the texts live in
  // a static list that outlasts a test; SetUp empties it.
  static std::vector<std::string> texts;
  return texts;
}
void RecordQr(logic::Run& run, std::string_view text) {
  QrTexts().emplace_back(text);
  // The second argument is the control name. Failing for this one name lets a test follow the
  // error back to the payment command.
  if (run.Arg(2) == "Missing") run.Fail("no image");
}

class Payment : public ::testing::Test {
 protected:
  void SetUp() override {
    BindServiceCommands(f.host.table);
    f.host.payUrl = "https://pay.example";
    f.Build({{"Amount", 8, {}}, {"Img", 2, {}}});
    f.As<webui::TUniLabel>("Amount").setCaption("9.90");
    QrTexts().clear();
  }
  UiFixture f;
};

TEST(PaymentAddress, JoinsTheItemsAndEncodesTheValues) {
  // The extra text is appended as it stands and brings its own ampersand, while the other values
  // are percent-encoded.
  EXPECT_EQ(PaymentAddress("https://p", "S1", "0.01", "T-9", "&note=a"),
            "https://p/cpay/qrcode_disposable_payment?out_shop_id=S1&total_fee=0.01&trade_num=T-9"
            "&note=a");
  // A value cannot add a pair of its own.
  EXPECT_EQ(PaymentAddress("https://p", "店&x=1", "1&total_fee=0", "", ""),
            "https://p/cpay/qrcode_disposable_payment?out_shop_id=%E5%BA%97%26x%3D1"
            "&total_fee=1%26total_fee%3D0&trade_num=");
}

TEST_F(Payment, Modes1And3SendTheBrowserToThePaymentPage) {
  const std::string base = "https://pay.example/cpay/qrcode_disposable_payment?out_shop_id=S1";
  // The first two cases differ only in mode: mode 1 takes the fee from the label, 9.90, and mode 3
  // keeps the 5.00 of the item list.
  const struct {
    const char* command;
    std::string js;
  } cases[] = {
      {"UseVYXPay(1;S1<p>5.00<p>T7<p>&a=1;@Amount)",
       "window.onbeforeunload = null; window.location.href=\"" + base +
           "&total_fee=9.90&trade_num=T7&a=1\";"},
      {"UseVYXPay(3;S1<p>5.00<p>T7<p>&a=1;@Amount)",
       "window.onbeforeunload = null; window.location.href=\"" + base +
           "&total_fee=5.00&trade_num=T7&a=1\";"},
      // The extra text stays inside the script's literal.
      {"UseVYXPay(3;S1<p>1<p>T<p>\"+alert(1)+\";)",
       "window.onbeforeunload = null; window.location.href=\"" + base +
           "&total_fee=1&trade_num=T\\\"+alert(1)+\\\"\";"},
  };
  for (const auto& c : cases) {
    f.host.javaScript.clear();
    ASSERT_TRUE(f.Run({c.command}).Id) << c.command;
    EXPECT_EQ(f.host.javaScript, std::vector<std::string>{c.js}) << c.command;
  }
  f.host.javaScript.clear();
  ASSERT_TRUE(f.Run({"UseVYXPay(4;S1<p>1<p>T<p>;1)"}).Id);
  EXPECT_TRUE(f.host.javaScript.empty());
}

TEST_F(Payment, Mode2DrawsTheAddressThroughTheQrCommand) {
  f.host.table.Bind(logic::Command::CreateEWM, &RecordQr);
  ASSERT_TRUE(f.Run({"UseVYXPay(2;S1<p>5.00<p>T7<p>;Img)"}).Id);
  EXPECT_EQ(QrTexts(),
            std::vector<std::string>{"CreateEWM(https://pay.example/cpay/qrcode_disposable_payment?"
                                     "out_shop_id=S1&total_fee=5.00&trade_num=T7;Img;1)"});
  // The QR command's failure is the payment command's.
  logic::RResult r = f.Run({"WriteInfoToControl(Amount;x)", "UseVYXPay(2;S1<p>5<p>T<p>;Missing)"});
  EXPECT_FALSE(r.Id);
  // The 2 is the place of UseVYXPay in the list that was run, so the inner command's failure is
  // reported under the outer one's number.
  EXPECT_EQ(r.Info, "no image:2");
}

TEST_F(Payment, WithoutThePaymentServiceAddressTheCommandFails) {
  f.host.payUrl.clear();
  logic::RResult r = f.Run({"UseVYXPay(1;S1<p>1<p>T<p>;1)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "the payment service address (PayUrl) is not set:1");
  EXPECT_TRUE(f.host.javaScript.empty());
}

}  // namespace
}  // namespace torvan::integration
