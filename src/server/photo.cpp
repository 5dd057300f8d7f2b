/*
 * Turns the Base64 text of a camera event into picture bytes, shows them in a control and runs the
 * click script of the named control. HandlePhoto reads the parameters, SizeOf turns the size texts
 * into pairs, and ProcessPhoto does the picture work without touching the session. A request
 * without PageCount ends after the picture work, with nothing shown and no script run.
 */
#include "server/photo.h"

#include <algorithm>

#include "controls/values.h"
#include "pages/names.h"
#include "integration/picture.h"
#include "logic/run.h"
#include "server/session_objects.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/event.h"
#include "webui/session.h"

namespace torvan::server {

std::string ProcessPhoto(const std::string& jpeg, std::optional<std::pair<int, int>> cut,
                         std::optional<std::pair<int, int>> fit, bool keep) {
  // Returning the original bytes avoids the loss of a second JPEG encoding.
  if (!cut && !fit) return jpeg;
  auto decoded = integration::DecodePicture(jpeg);
  if (!decoded) throw std::runtime_error(decoded.error());
  integration::Picture p = std::move(*decoded);
  // The cut comes first, so the fit scales only the part that was kept.
  if (cut) p = integration::CropPicture(p, cut->first, cut->second);
  if (fit)
    p = keep ? integration::CoverPicture(p, fit->first, fit->second)
             : integration::StretchPicture(p, fit->first, fit->second);
  return integration::EncodeJpeg(p);
}

namespace {

// "w,h" after control-value substitution; each side 10 when it is not an integer.
std::optional<std::pair<int, int>> SizeOf(SessionObjects& o, std::string text, int page) {
  if (text.empty()) return std::nullopt;
  controls::ReplaceMyCreateControlValue(o.host, text, page);
  auto side = [&](int n) {
    // "0,abc" gives 1 by 10. A text that is empty only after substitution gives 10 by 10, not "no
    // size".
    return std::clamp(util::StrToIntDef(util::GetItem(text, ",", n), 10), 1, integration::kMaxPictureSide);
  };
  return std::pair{side(1), side(2)};
}

}  // namespace

void HandlePhoto(SessionObjects& o, webui::EventArgs& e) {
  const auto& p = e.params;
  std::string pageText = p.value("PageCount");
  int page = pageText.empty() ? 0 : logic::StrToIntStrict(pageText);
  std::string bytes = util::Base64DecodeByteText(p.value("FormFile"));
  bytes = ProcessPhoto(bytes, SizeOf(o, p.value("CutXY"), page), SizeOf(o, p.value("FitXY"), page),
                       p.value("KeepXY") == "1");
  if (pageText.empty()) return;
  webui::Control* camera = pages::ReturnCreateControl(o.form.pages, p.value("CameraName"), page);
  // A missing control or one of another type gives null here; the script below still runs.
  if (auto* image = dynamic_cast<webui::TUniImage*>(camera)) {
    controls::ShowPicture(*image, bytes, ".jpg");
  }
  logic::RResult r = logic::ExecLogicalSQLString(o.host, o.host.PageControlList(page),
                                                 o.host.PageContainer(page), page,
                                                 p.value("ControlName"), logic::kModeClick);
  if (!r.Id) e.session.showAlert(r.Info);
}

}  // namespace torvan::server
