// CreateReport: the report control's script, the HTML report file and its download.

#include <filesystem>
#include <stdexcept>

#include "controls/commands/command_common.h"
#include "controls/commands/html_report.h"
#include "controls/commands/ui_commands.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "util/paths.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::controls {

namespace {

// Runs the click logic of another control on the same page and container as the current command.
logic::RResult RunScript(logic::Run& run, std::string_view control) {
  return logic::ExecLogicalSQLString(run.host(), run.page().controlList, run.page().container,
                                     run.PageCount(), control, logic::kModeClick);
}

}  // namespace

// The order matters: the report control's script runs first, then the HTML file is written, then
// the download is sent, and the follow-up control's script runs last.
void Cmd_CreateReport(logic::Run& run, std::string_view) {
  pages::PagesHost* host = detail::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string reportControl = run.SubstitutedArg(1);
  std::string fileName = run.SubstitutedArg(2);
  const std::string send = run.Arg(3);
  const std::string nextControl = run.SubstitutedArg(4);

  run.outcome = RunScript(run, reportControl);
  // A script that did not succeed ends the command here, and its outcome stays in place as the
  // result of this one.
  if (!run.outcome.Id) return;

  // Without a page definition each property reads as empty, so no HTML report is generated.
  const pages::PageDefinition* def = pages::ReturnStringList(host->Pages(), run.PageCount());
  auto property = [&](std::string_view key) {
    return def == nullptr ? std::string() : def->controlProperty(reportControl, key);
  };
  logic::SessionState& s = run.session();
  if (property("ReportType") == "html") {
    Call_HTMLReport(*host, s.UserList, property("ReportModulename"), property("Data"));
    const std::string report = "Report/" + fileName + ".html";
    const auto path = util::ResolveInside(s.SystemPath, report);
    if (!path) throw std::runtime_error("报表文件 " + fileName + " 不在应用目录内");
    detail::WriteFileBytes(path->path.string(), detail::AnsiLinesText(s.UserList.lines()));
    // From here on the name is the relative path of the file just written, so that the download
    // step finds it: "sales" becomes "Report/sales.html".
    fileName = report;
  }
  if (send == "0") {
    // The file must be one of the application's, whatever name the script gave.
    const auto path = util::ResolveInside(s.SystemPath, fileName.starts_with(s.SystemPath)
                                                            ? fileName.substr(s.SystemPath.size())
                                                            : fileName);
    if (!path || !std::filesystem::is_regular_file(path->path)) {
      throw std::runtime_error("文件不存在: " + fileName);
    }
    webui::WebSession* web = detail::WebSessionOf(*host, run.PageCount());
    if (web == nullptr) return run.Fail(logic::NotAvailableMessage("downloads"));
    web->sendFile(path->path.string(), path->path.filename().string());
  }
  // The outcome of the follow-up script replaces that of the report script.
  if (!nextControl.empty()) run.outcome = RunScript(run, nextControl);
}

}  // namespace torvan::controls
