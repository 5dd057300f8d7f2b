/*
 * Carries out the location commands of scripts. Each command reads its arguments from the Run,
 * looks up the controls they name, and either writes its result to a control, a frame or share
 * values, or stops through run.Fail with a message. Share values 11 and 12, longitude and
 * latitude, link the commands: Cmd_GetBaiDuPoint writes them, and the distance commands use them
 * when their first two arguments are empty. Cmd_GetGPSData only starts a request, whose answer
 * comes later. BindLocationCommands makes the commands reachable from the command table.
 */
#include "integration/location/location_commands.h"

#include <optional>
#include <stdexcept>

#include "controls/commands/html_report.h"
#include "integration/location/distance.h"
#include "integration/location/map_page.h"
#include "pages/kinds.h"
#include "pages/loader.h"
#include "pages/names.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::integration {
namespace {

using pages::Kind;

// A coordinate argument after substitution; an empty one stands for its share value.
std::string CoordinateArg(logic::Run& run, int n, std::string_view fallback) {
  // The fallback goes in before the substitution, so "@ShareValue[11]" is resolved like text from
  // the script. An argument that becomes empty only by substitution does not get the fallback.
  std::string arg = run.Arg(n);
  if (arg.empty()) arg = fallback;
  return run.Substitute(arg);
}

// The lines of a list box or a memo; nothing for other controls.
std::optional<std::vector<std::string>> PointLines(webui::Control* c) {
  // An empty list box gives an empty vector rather than nullopt, so a caller can tell a control
  // without points from one of the wrong kind.
  if (auto* list = pages::AsKind<webui::TUniListBox>(c, Kind::ListBox)) return list->items();
  if (auto* memo = pages::AsKind<webui::TUniMemo>(c, Kind::Memo)) return memo->lines().lines();
  return std::nullopt;
}

webui::Control* Find(pages::PagesHost& host, logic::Run& run, std::string_view name) {
  return pages::ReturnCreateControl(host.Pages(), name, run.PageCount());
}

std::string SeparatorArg(logic::Run& run, int n) {
  std::string separator = run.Arg(n);
  return separator.empty() ? std::string(",") : separator;
}

}  // namespace

void Cmd_GetGPSData(logic::Run& run, std::string_view) {
  util::TextList& list = run.session().UserList;
  // The answer arrives after this command has returned, so its options wait in the session's list
  // as name=value lines. Clearing it first drops those of an earlier request.
  list.clear();
  list.add("GetGPSData.IfGetAddress=" + run.Arg(2));
  list.add("GetGPSData.GetAddressType=" + run.Arg(3));
  list.add("GetGPSData.GPSLogicalControlName=" + run.Arg(4));
  list.add("GetGPSData.PageCount=" + std::to_string(run.PageCount()));
  const std::string waitText = run.Arg(1);
  // The wait box comes first; if it cannot be shown, the browser is not asked for a position.
  util::Status shown = run.host().ShowGpsInfoDlg(waitText.empty() ? kGpsWaitText : waitText);
  if (!shown) return run.Fail(shown.error);
  run.host().AddJavaScript(kGeolocationRequest);
}

void Cmd_GetBaiDuPoint(logic::Run& run, std::string_view) {
  std::string L = CoordinateArg(run, 1, "@ShareValue[11]");
  std::string D = CoordinateArg(run, 2, "@ShareValue[12]");
  // With both arguments empty this starts from share values 11 and 12 and then overwrites them, so
  // a second run with defaults starts from the first run's output.
  run.host().GetBaiduPoint(L, D);
  run.session().SetShareValue(11, L);
  run.session().SetShareValue(12, D);
}

void Cmd_ExecTwoPointDistance(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  const auto lng1 = Coordinate(CoordinateArg(run, 1, "@ShareValue[11]"));
  const auto lat1 = Coordinate(CoordinateArg(run, 2, "@ShareValue[12]"));
  const auto lng2 = Coordinate(run.SubstitutedArg(3));
  const auto lat2 = Coordinate(run.SubstitutedArg(4));
  // A single coordinate that is not a number ends the command before the target is touched.
  if (!lng1 || !lat1 || !lng2 || !lat2) return run.Fail(std::string(kBadCoordinates));
  // The script gives longitude before latitude, but GetDistance takes latitude first. From
  // longitude 0 to longitude 1, both at latitude 0, the result is 111319.4908 metres.
  const double metres = GetDistance(*lat1, *lng1, *lat2, *lng2);
  const std::string target = run.Arg(5);
  if (Find(*host, run, target) == nullptr) return run.Fail(std::string(kNoDistanceTarget) + target);
  run.host().SetMyCreateControlValue(run.page(), target, DistanceText(metres));
}

ChosenPoint ChoosePoint(double lng, double lat, const std::vector<std::string>& lines,
                        std::string_view separator, int lngItem, int latItem, int nameItem,
                        std::string_view choice) {
  // If no line has usable numbers, this start value is returned as it is: distance -1 and an empty
  // name.
  ChosenPoint chosen;
  bool any = false;
  for (const std::string& line : lines) {
    const auto pointLng = Coordinate(util::GetItem(line, separator, lngItem));
    const auto pointLat = Coordinate(util::GetItem(line, separator, latItem));
    if (!pointLng || !pointLat) continue;
    const double d = GetDistance(lat, lng, *pointLat, *pointLng);
    // Only a strictly better line replaces the chosen one, so ties keep the earlier line.
    const bool better = !any || (choice == "1" && d < chosen.distance) ||
                        (choice == "0" && d > chosen.distance);
    // The first usable line is taken whatever `choice` says, and a choice other than "1" or "0"
    // keeps it. Distances of 500, 300 and 300 with choice "1" end on the second line.
    any = true;
    if (better) chosen = {d, util::GetItem(line, separator, nameItem)};
  }
  return chosen;
}

void Cmd_ExecAllPointDistance(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  webui::Control* list = Find(*host, run, run.Arg(3));
  if (list == nullptr) return run.Fail(std::string(kNoPointList));
  const auto lines = PointLines(list);
  // Only a control of the wrong kind fails here; an empty list goes on and gives distance -1.
  if (!lines) return run.Fail(std::string(kWrongPointList));
  const auto lng = Coordinate(CoordinateArg(run, 1, "@ShareValue[11]"));
  const auto lat = Coordinate(CoordinateArg(run, 2, "@ShareValue[12]"));
  if (!lng || !lat) return run.Fail(std::string(kBadMainPoint));
  const ChosenPoint chosen =
      ChoosePoint(*lng, *lat, *lines, SeparatorArg(run, 4), util::StrToIntDef(run.Arg(5), 1),
                  util::StrToIntDef(run.Arg(6), 2), util::StrToIntDef(run.Arg(7), 3), run.Arg(10));
  const std::string nameTarget = run.Arg(8);
  const std::string distanceTarget = run.Arg(9);
  // Unlike in Cmd_ExecTwoPointDistance, a target that is not found is skipped without an error, so
  // a script may ask for just the name or just the distance.
  if (Find(*host, run, distanceTarget) != nullptr)
    run.host().SetMyCreateControlValue(run.page(), distanceTarget, DistanceText(chosen.distance));
  if (Find(*host, run, nameTarget) != nullptr)
    run.host().SetMyCreateControlValue(run.page(), nameTarget, chosen.name);
}

void Cmd_BaiDuMark(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  webui::Control* frame = Find(*host, run, run.Arg(1));
  if (frame == nullptr) return run.Fail(std::string(kNoMapFrame));
  // Kind::Frame covers more than one control class, so both are tried; the pointer that is not
  // null decides which setHtml runs at the end.
  auto* urlFrame = pages::AsKind<webui::TUniURLFrame>(frame, Kind::Frame);
  auto* htmlFrame = pages::AsKind<webui::TUniHTMLFrame>(frame, Kind::Frame);
  // The map needs a frame whose HTML can be set; a PDF frame has none.
  if (urlFrame == nullptr && htmlFrame == nullptr) return run.Fail(std::string(kWrongMapFrame));
  webui::Control* list = Find(*host, run, run.Arg(2));
  if (list == nullptr) return run.Fail(std::string(kNoMapList));
  const std::string separator = SeparatorArg(run, 6);
  // This test follows the control lookups, so a wrong frame or list name is reported even when
  // nothing is to be drawn.
  if (run.Arg(7) != "0") return;
  // A control that is neither list box nor memo counts as empty here, and the frame then keeps
  // what it shows.
  const std::vector<std::string> entries = PointLines(list).value_or(std::vector<std::string>{});
  if (entries.empty()) return;
  const std::string file = "AllUserPath/" + std::string(kMapTemplateFile);
  const auto bytes = util::ReadFileInside(frame->session().filesPath(), file);
  // An unreadable template is thrown as an exception, not passed to run.Fail like the errors
  // above.
  if (!bytes) throw std::runtime_error("cannot read the map template " + file);
  const util::TextList templateLines(controls::TemplateFileText(*bytes));
  // The whole page is built before either frame is touched, so an exception up to here leaves the
  // old map in place.
  std::string html = FillMapTemplate(templateLines, entries, separator);
  if (urlFrame != nullptr) {
    urlFrame->setHtml(std::move(html));
  } else {
    htmlFrame->setHtml(std::move(html));
  }
}

void BindLocationCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::GetGPSData, &Cmd_GetGPSData);
  table.Bind(logic::Command::GetBaiDuPoint, &Cmd_GetBaiDuPoint);
  table.Bind(logic::Command::BaiDuMark, &Cmd_BaiDuMark);
  table.Bind(logic::Command::ExecTwoPointDistance, &Cmd_ExecTwoPointDistance);
  table.Bind(logic::Command::ExecAllPointDistance, &Cmd_ExecAllPointDistance);
}

}  // namespace torvan::integration
