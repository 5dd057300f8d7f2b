/*
 * Turns a browser event on a control into a script run. The run-time name is split into design
 * name and page, share values 2 and 4 are set from the design name, and only then does the script
 * run, so its commands can read them. A button may perform a built-in action before its script.
 * The step-mode command is implemented here too.
 */
#include "logic/entry.h"

#include "logic/command_table.h"
#include "logic/host.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

// Steps shared by both entry points: the design name, the page, share values 2 and 4.
bool BeginControlEvent(Host& host, std::string_view runtimeName, std::string& design, int& page) {
  // GetDesignControlName() leaves the page untouched for share names, so it needs a defined value
  // first.
  page = -1;
  GetDesignControlName(runtimeName, design, page);
  SessionState& s = host.Session();
  s.SetShareValue(2, design);
  if (design.find("_VYXRTC") != std::string::npos)
    s.SetShareValue(4, "_VYXRTC" + util::GetItem(design, "_VYXRTC", 2));
  else
    s.SetShareValue(4, "");
  return !design.empty();
}

// Cuts the name at the marker, so "Edit1_VYXRTC3" becomes "Edit1"; without a marker, find() gives
// npos and the whole name remains.
std::string SourceName(const std::string& design) {
  return design.substr(0, design.find("_VYXRTC"));
}

}  // namespace

void GetDesignControlName(std::string_view runtimeName, std::string& designName, int& pageCount) {
  // Tested before the split, so an underscore in such a name does not cut it.
  if (runtimeName.find("ShareList") != std::string_view::npos ||
      runtimeName.find("ShareValue") != std::string_view::npos ||
      runtimeName.starts_with("VYXabs")) {
    designName = std::string(runtimeName);
    return;
  }
  // The last underscore separates the page, so "My_Edit_2" gives "My_Edit" and 2. A suffix that is
  // not a number gives page -1.
  std::size_t p = runtimeName.rfind('_');
  if (p == std::string_view::npos) {
    designName.clear();
    pageCount = util::StrToIntDef(runtimeName, -1);
    return;
  }
  designName = std::string(runtimeName.substr(0, p));
  pageCount = util::StrToIntDef(runtimeName.substr(p + 1), -1);
}

RResult MyButtonOnNormalClick(Host& host, std::string_view runtimeName) {
  std::string design;
  int page = -1;
  BeginControlEvent(host, runtimeName, design, page);
  const util::TextList* list = host.PageControlList(page);
  ContainerHandle container = host.PageContainer(page);
  util::TextList properties;
  // Without a control list the properties stay empty. The block is looked up under the source
  // name, while the script run below receives the full design name.
  if (list != nullptr) properties = ControlBlock(*list, SourceName(design));

  const int exec = util::StrToIntDef(properties.value("Exec"), -1);
  if (exec >= 1 && exec <= 4) {
    util::Status st = host.ExecRecordFormAction(exec, PageScope{list, container, page}, properties);
    // A failed built-in action is shown, but the script still runs afterwards.
    if (!st.ok()) host.ShowAlert(st.error);
  } else if (exec == 10) {
    host.ShowShareValueWindow();
  }
  if (properties.value("ExecLogical") != "OnlyLogical") return {true, ""};
  RResult r = ExecLogicalSQLString(host, list, container, page, design, kModeClick);
  if (!r.Id) host.ShowAlert(r.Info);
  return r;
}

// Unlike a button click, this runs the script without looking at Exec or ExecLogical.
RResult MyExecControlLogical(Host& host, std::string_view runtimeName) {
  std::string design;
  int page = -1;
  BeginControlEvent(host, runtimeName, design, page);
  RResult r = ExecLogicalSQLString(host, host.PageControlList(page), host.PageContainer(page), page,
                                   design, kModeClick);
  if (!r.Id) host.ShowAlert(r.Info);
  return r;
}

// Command: EnterDebug(flag;table)
// Arguments: flag - "1" loads the share list from a memory table; table - the memory table
//   (default SysMemoryTable)
// Effect: turns the step mode on (every later run stops after its first command) and opens the
//   share-value window.
void Cmd_EnterDebug(Run& run, std::string_view /*text*/) {
  SessionState& s = run.session();
  // Set before the table is loaded, so step mode stays on even if loading fails.
  s.IfDebug = true;
  if (run.Arg(1) == "1") {
    std::string table = run.Arg(2);
    if (table.empty()) table = "SysMemoryTable";
    auto rows = run.host().ReturnMemoryTable(table);
    auto fields = run.host().ReturnMemoryTableFieldList(table);
    if (rows && fields) {
      // The field list goes in front of the rows, and the result replaces the whole share list
      // instead of being merged into it.
      rows->insert(0, *fields);
      s.ShareValueData = std::move(*rows);
    } else {
      run.Fail(NotAvailableMessage("memory tables"));
    }
  }
  run.host().ShowShareValueWindow();
}

}  // namespace torvan::logic
