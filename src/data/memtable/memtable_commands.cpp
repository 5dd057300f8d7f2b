/*
 * Turns the two script commands into calls on the session's MemoryTableList and answers the host's
 * questions about those tables. Each command fetches the list from the host, reads its arguments,
 * picks a branch by the operation text and, unless it returned early, ends with RefreshGrids.
 * Results reach the script through share values or a control. Cursor, filter and refresh
 * suspension live in the table between commands, so a script builds on what an earlier command
 * left.
 */
#include "data/memtable/memtable_commands.h"

#include <array>

#include "logic/func_target.h"
#include "logic/run.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::data {

namespace {

constexpr std::string_view kTargetMissing = "没有找到数据存放控件";

std::string TableName(std::string arg) {
  return arg.empty() ? std::string(kSysMemoryTable) : arg;
}

std::size_t CountOf(MemoryTableList& tables, std::string_view name) {
  MemoryTable* t = tables.ReturnClientDataSet(name);
  return t ? t->recordCount() : 0;
}

// Select with the count of the view into @ShareValue[4].
void SelectAndCount(logic::Run& run, MemoryTableList& tables, std::string_view name,
                    std::string_view condition) {
  // The selection has to come first, because the count is taken from the filtered view.
  tables.SelectMemoryTable(name, condition);
  run.session().SetShareValue(4, std::to_string(CountOf(tables, name)));
}

void ShowInControl(logic::Run& run, const std::string& control, std::string_view value) {
  if (!logic::WriteTarget(run, control, value)) run.Fail(std::string(kTargetMissing) + control);
}

// Operation "8": the current record's fields (after an optional locate) into one or more controls.
void ShowRecord(logic::Run& run, MemoryTableList& tables, const std::string& name,
                const std::array<std::string, 9>& a) {
  const std::string separator = a[6].empty() ? std::string("<p>") : a[6];
  std::string text;
  // An empty key skips the locate and shows the record the cursor is on. When a key is not found,
  // argument 2 becomes the text instead, and it is split over the controls just like a record.
  if (!a[4].empty() && !tables.LocalMemoryTable(name, a[4])) {
    text = a[2];
  } else {
    text = tables.ReturnMemoryTableARecord(name, a[5], separator);
  }
  const std::string& controls = a[7];
  if (util::GetItem(controls, ",", 2).empty()) {
    if (!logic::WriteTarget(run, controls, text)) run.Fail(std::string(kTargetMissing) + controls);
    return;
  }
  bool lastFound = false;
  // Items are paired by position: controls "a,b" with the text "x<p>y" put x into a and y into b.
  // The first empty control name ends the loop.
  for (int n = 1;; ++n) {
    const std::string control = util::GetItem(controls, ",", n);
    if (control.empty()) break;
    lastFound = logic::WriteTarget(run, control, util::GetItem(text, separator, n));
  }
  if (!lastFound) run.Fail(std::string(kTargetMissing) + controls);
}

}  // namespace

void Cmd_UseMemoryTable(logic::Run& run, std::string_view /*text*/) {
  MemoryTableList* tables = run.host().MemoryTables();
  if (!tables) {
    run.Fail(logic::NotAvailableMessage("memory tables"));
    return;
  }
  const std::string op = run.Arg(1);
  std::array<std::string, 9> a;
  for (int n = 2; n <= 8; ++n) a[static_cast<std::size_t>(n)] = run.SubstitutedArg(n);
  const std::string name = TableName(a[8]);

  if (op == "0") {
    std::string error;
    // False with an empty error means the name is already taken, which leaves that table alone and
    // does not fail the run.
    if (!tables->CreateMemoryTable(name, a[2], a[3], &error) && !error.empty())
      run.Fail("memory table " + name + " was not created: " + error);
  } else if (op == "1") {
    tables->EmptyMemoryTable(name);
  } else if (op == "2") {
    tables->LocalMemoryTable(name, a[4]);
  } else if (op == "3") {
    // A failed locate must skip the edit; otherwise the record that happens to be current would be
    // overwritten.
    if (a[4].empty() || tables->LocalMemoryTable(name, a[4])) tables->EditMemoryTable_Raw(name, a[5], a[6]);
  } else if (op == "4") {
    tables->InsertMemoryTable(name, a[5], a[6]);
  } else if (op == "5") {
    if (a[4].empty() || tables->LocalMemoryTable(name, a[4])) tables->DeleteMemoryTable(name, 0);
  } else if (op == "6") {
    SelectAndCount(run, *tables, name, a[7]);
  } else if (op == "7") {
    // Without a condition the delete works on the selection already in force. The count is stored
    // before the rows go, so a condition matching 3 of 10 records leaves 3 in share value 4.
    if (!a[7].empty()) SelectAndCount(run, *tables, name, a[7]);
    tables->DeleteMemoryTable(name, 1);
    tables->SelectMemoryTable(name, "");
  } else if (op == "8") {
    ShowRecord(run, *tables, name, a);
  } else if (op == "RecNo") {
    MemoryTable* t = tables->ReturnClientDataSet(name);
    ShowInControl(run, a[7], std::to_string(t ? t->recNo() : 0));
  } else if (op == "9") {
    ShowInControl(run, a[7], std::to_string(CountOf(*tables, name)));
  } else if (op == "10") {
    ShowInControl(run, a[7], tables->ReturnMemoryTableAColSum(name, a[5], a[6]));
  } else if (op == "11") {
    if (!a[7].empty()) SelectAndCount(run, *tables, name, a[7]);
    tables->EditMemoryTable_Col(name, a[5], a[6]);
  }
  tables->RefreshGrids();
}

void Cmd_SetMemoryTable(logic::Run& run, std::string_view /*text*/) {
  MemoryTableList* tables = run.host().MemoryTables();
  if (!tables) {
    run.Fail(logic::NotAvailableMessage("memory tables"));
    return;
  }
  const std::string name = TableName(run.SubstitutedArg(1));
  const std::string op = run.Arg(2);
  const std::string grid = run.SubstitutedArg(3);
  const std::string recNo = run.SubstitutedArg(4);
  MemoryTable* t = tables->ReturnClientDataSet(name);

  if (op == "0" || op == "1" || op == "2" || op == "8") {
    if (!t) return;
    if (op == "0") t->first();
    else if (op == "1") {
      if (!t->eof()) t->next();
    } else if (op == "2") t->prior();
    else t->setRecNo(static_cast<std::size_t>(std::max(0, util::StrToIntDef(recNo, 0))));
    // Moving the cursor changes no rows, so the table is marked by hand to make RefreshGrids show
    // the new position.
    t->Touch();
  } else if (op == "3") {
    // For a table other than "SysMemoryTable" this frees the object, so t must not be used after
    // it.
    tables->SetMemoryTable(name, "Delete");
  } else if (op == "4") {
    if (!tables->GridExists(run.PageCount(), grid)) {
      run.Fail("grid control not found: " + grid);
      return;
    }
    tables->BindGrid(run.PageCount(), grid, name);
  } else if (op == "5") {
    // Suspension nests: after two operations 7, one operation 5 still leaves the refresh
    // suspended.
    if (t) t->EnableControls();
  } else if (op == "6") {
    if (!tables->GridExists(run.PageCount(), grid)) {
      run.Fail("grid control not found: " + grid);
      return;
    }
    tables->UnbindGrid(run.PageCount(), grid);
  } else if (op == "7") {
    if (t) t->DisableControls();
  }
  tables->RefreshGrids();
}

void BindMemoryTableCommands(logic::CommandTable& table) {
  table.Bind(logic::Command::UseMemoryTable, &Cmd_UseMemoryTable);
  table.Bind(logic::Command::SetMemoryTable, &Cmd_SetMemoryTable);
}

std::optional<util::TextList> HostReturnMemoryTable(MemoryTableList& tables, std::string_view name) {
  // The check keeps a missing table (no value) apart from an existing one without rows.
  if (!tables.ReturnClientDataSet(name)) return std::nullopt;
  return util::TextList(tables.ReturnMemoryTable(name, "*", ","));
}

std::optional<std::string> HostReturnMemoryTableFieldList(MemoryTableList& tables,
                                                          std::string_view name) {
  if (!tables.ReturnClientDataSet(name)) return std::nullopt;
  return tables.ReturnMemoryTableFieldList(name, ",");
}

std::optional<bool> HostMemoryTableAtEnd(MemoryTableList& tables, std::string_view name,
                                         std::string& error) {
  MemoryTable* t = tables.ReturnClientDataSet(name);
  if (!t) {
    error = "memory table " + std::string(name) + " does not exist";
    return std::nullopt;
  }
  // An empty view counts as at the end, so a loop that tests this before its first pass does not
  // run.
  return t->empty() || t->eof();
}

}  // namespace torvan::data
