/*
 * Carries out the save, search, delete and change actions of a record form and fills the form from
 * a clicked grid row. ExecRecordFormAction builds a Form for one action. The saves read the
 * controls through Lines and turn them into SQL text; Search loads the dataset of the result grid,
 * and Delete and SaveChanges later take the key TORVANBH from its current row.
 * MyUniDBGrid1CellClick moves the cursor of a grid's dataset, copies the row into the bound
 * controls and then runs the grid's own logic. Refused input is reported by alert, while
 * exceptions become a failure status.
 */
#include "data/commands/record_forms.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "controls/values.h"
#include "data/commands/data_commands.h"
#include "data/commands/field_list.h"
#include "data/commands/grid_data.h"
#include "data/commands/support.h"
#include "data/data_module.h"
#include "logic/entry.h"
#include "logic/macros.h"
#include "logic/session_state.h"
#include "pages/kinds.h"
#include "pages/names.h"
#include "pages/page_definition.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/event.h"

namespace torvan::datacmds {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoGrid = "没有找到关联的数据网格！";
constexpr std::string_view kTwoKinds =
    "数据表中同时包含有 2 种类型的大数据字段！系统无法处理，保存终止。";
constexpr std::string_view kTooMany =
    "数据表中包含有超过 2 个的大数据字段！系统无法处理，保存终止。";

// One line of a form list: table "." field "=" value.
struct FormLine {
  std::string qualified;  // table.field
  std::string field;
  std::string value;
  // Stays -1 for a field that the table definition does not list; the saves then handle the value
  // like a number.
  int kind = -1;
};

// Lives for one action only: it holds references to the page scope and the button's properties,
// and copies just the table name.
struct Form {
  pages::PagesHost& host;
  const logic::PageScope& page;
  const util::TextList& props;
  std::string table;

  void Alert(std::string_view text) { host.Logic().ShowAlert(text); }

  // Reads the current values of the controls. Kinds are looked up by "table.field", so fieldList
  // must have been built with the table name included.
  std::vector<FormLine> Lines(const util::TextList& fieldList) {
    util::TextList fvl;
    GetFieldValueListToFieldList(host, fvl, table, true, page.pageCount);
    std::vector<FormLine> out;
    for (std::size_t i = 0; i < fvl.count(); ++i) {
      FormLine l;
      l.qualified = fvl.name(i);
      l.field = l.qualified.substr(l.qualified.find('.') + 1);
      l.value = fvl.valueFromIndex(i);
      l.kind = util::StrToIntDef(fieldList.value(l.qualified), -1);
      out.push_back(std::move(l));
    }
    return out;
  }

  // Deletes the temporary picture files that reading the form's pictures wrote.
  void DropPictureFiles(const std::vector<FormLine>& lines) {
    for (const auto& l : lines) {
      // Called for its side effect of removing the file; the bytes are discarded.
      if (l.kind == kKindLargeData) detail::TakeFileBytes(host, l.value);
    }
  }

  // The result grid of "GetSearchDataName" (kind 11), or null.
  webui::TUniDBGrid* ResultGrid() {
    webui::Control* c =
        detail::FindControl(host, props.value("GetSearchDataName"), page.pageCount);
    return pages::AsKind<webui::TUniDBGrid>(c, pages::Kind::Grid);
  }

  // The grid's dataset at the row the browser selected; null when unbound or empty.
  data::Dataset* CurrentRecord(webui::TUniDBGrid& grid) {
    data::Dataset* ds = GridDataSet(host, grid);
    if (ds == nullptr || ds->empty()) return nullptr;
    SyncCursorFromGrid(grid, *ds);
    return ds;
  }

  // An empty result stands for "no record": no dataset, no TORVANBH column, or an empty key.
  // Callers test only for that.
  static std::string Key(const data::Dataset* ds) {
    if (ds == nullptr || ds->fieldIndex("TORVANBH") < 0) return {};
    return ds->text("TORVANBH");
  }

  // The key 17 gives TORVANBH=17, while A17 gives TORVANBH='A17'.
  static std::string KeyCondition(const std::string& key) {
    return "TORVANBH=" + (IsNumberLiteral(key) ? key : SqlLiteral(kKindText, key));
  }

  void SaveNew();
  void Search();
  void Delete();
  void SaveChanges();
};

// A bare value of the form; false (with the message shown) when it is not a number.
bool BareValue(Form& f, const FormLine& l, std::string& out, std::string_view failPrefix) {
  // An empty value passes and becomes NULL; "12a" shows the message and stops the save.
  if (!l.value.empty() && !IsNumberLiteral(l.value)) {
    f.Alert(std::string(failPrefix) + NotANumberMessage(l.field, l.value));
    return false;
  }
  out = SqlLiteral(kKindNumber, l.value);
  return true;
}

// Builds a column list and a matching value list from the bound controls. For name "Ann" and age
// "5" these are "name,age" and "'Ann',5". A table without "image1" fields is saved by one text
// request; otherwise the contents of up to two large fields travel beside the lists as byte
// streams.
void Form::SaveNew() {
  util::TextList fieldList;
  const bool large = GetFieldList(host, fieldList, table, true);
  const std::vector<FormLine> lines = Lines(fieldList);
  const std::string failed = table + " 保存数据失败 !";
  std::string fields, values;
  bool first = true;
  // Both lists grow in one step, which keeps the nth name beside the nth value.
  auto append = [&](const std::string& name, const std::string& literal) {
    fields += (first ? "" : ",") + name;
    values += (first ? "" : ",") + literal;
    first = false;
  };
  if (!large) {
    for (const auto& l : lines) {
      std::string literal;
      if (l.kind == kKindText || l.kind == kKindPicturePath) {
        literal = SqlLiteral(kKindText, l.value);
      } else if (!BareValue(*this, l, literal, failed)) {
        // BareValue has already shown the message, so nothing more is reported.
        return;
      }
      append(l.field, literal);
    }
    const std::string reply = host.Data().Insert_OneRecord(table + "<p>" + fields + "<p>" + values);
    Alert(reply == data::kReplyOk ? table + " 保存数据成功 !" : failed + reply);
    return;
  }
  std::string f1, f2, s1, s2;
  int largeCount = 0;
  for (const auto& l : lines) {
    switch (l.kind) {
      case kKindPicturePath:
        // Reading the form has already written the picture files, so every early exit from this
        // loop removes them first.
        DropPictureFiles(lines);
        return Alert(kTwoKinds);
      case kKindLargeData: {
        // The stream request has two slots, f1 with s1 and f2 with s2; a third large field ends
        // the save before anything is sent.
        if (++largeCount > 2) {
          DropPictureFiles(lines);
          return Alert(kTooMany);
        }
        std::string bytes = detail::TakeFileBytes(host, l.value);
        // Without bytes the name stays empty too, but the field still counts towards the limit of
        // two.
        std::string name = bytes.empty() ? std::string() : l.qualified;
        (largeCount == 1 ? f1 : f2) = std::move(name);
        (largeCount == 1 ? s1 : s2) = std::move(bytes);
        break;
      }
      case kKindText:
        append(l.field, SqlLiteral(kKindText, l.value));
        break;
      default: {
        std::string literal;
        if (!BareValue(*this, l, literal, failed)) {
          DropPictureFiles(lines);
          return;
        }
        append(l.field, literal);
        break;
      }
    }
  }
  const std::string reply =
      host.Data().InsertOneRecord_HaveStream(table, fields, values, f1, f2, s1, s2);
  Alert(reply == data::kReplyOk ? table + " 保存数据成功 !" : failed);
}

// Prepares the designed query in a fixed order: macros, select part, control values, where part,
// sorting. The select part is settled before control values enter the text, so their contents
// cannot affect where "FROM" is found. The where part comes after substitution because it has to
// tidy the condition as it will be sent.
void Form::Search() {
  webui::TUniDBGrid* grid = ResultGrid();
  if (grid == nullptr) return Alert(kNoGrid);
  std::string query = props.value("SearchExecSQL");
  logic::ReplaceIdMacros(host.Logic().Session(), query);
  logic::ReplaceDateMacros(query);
  if (query.empty()) query = "SELECT * FROM " + table;
  query = SearchSelectPart(query, props.value("HideSystemNumber"));
  query = detail::SqlSubstitute(host, page.pageCount, query);
  query = SearchWherePart(query);
  // A sort clause is appended in every case, so "SearchExecSQL" must not bring an Order By of its
  // own.
  const std::string order = props.value("OrderBy");
  query += " Order By " + (order.empty() ? std::string("TORVANBH") : order);
  data::Dataset* ds = GridDataSet(host, *grid);
  if (ds == nullptr) {
    // A result grid designed without its own dataset gets one on its first search.
    if (data::DataSource* s = host.BindNewGridDataSet(*grid)) ds = s->dataSet;
  }
  if (ds == nullptr) return Alert(grid->name() + " 没有设置显示数据源");
  host.Data().ClientDataSetGetData(*ds, query);
  ShowDataSetInGrid(*grid, ds);
}

// Deletes the record the browser has selected in the result grid, then the picture files its
// "image" fields name.
void Form::Delete() {
  webui::TUniDBGrid* grid = ResultGrid();
  if (grid == nullptr) return Alert(kNoGrid);
  data::Dataset* ds = CurrentRecord(*grid);
  const std::string key = Key(ds);
  // A null dataset also yields an empty key, so ds can be used below without another test.
  if (key.empty() || table.empty()) return Alert("您还没有选定要删除的记录 !");
  std::vector<std::string> pictures;
  const util::TextList def = TableDefinition(host, table);
  for (const auto& line : def) {
    // Compared whole: an "image1" field holds the data itself, not a file path.
    if (util::GetItem(line, "--", 2) != "image") continue;
    const std::string field = util::GetItem(line, "--", 1);
    // The paths are collected before the delete request, while the record is still at hand.
    if (ds->fieldIndex(field) >= 0) pictures.push_back(ds->text(field));
  }
  const std::string reply = host.Data().Delete_OneRecord(table + "<p>" + KeyCondition(key) + "<p>");
  // When the database refuses, the files stay, since the record still refers to them.
  if (reply != data::kReplyOk) return Alert("删除数据失败 !");
  for (const auto& p : pictures) {
    // Stored paths are relative to the application folder and may not leave it.
    if (auto path = util::ResolveInside(host.Logic().Session().SystemPath, p)) {
      std::error_code ec;
      // With the error code, a file that is missing or locked raises nothing, and the deletion
      // still counts as done.
      fs::remove(path->path, ec);
    }
  }
  Alert("删除数据成功 !");
}

// Two modes. With "UpdateCondition" the button says which records to change, no selection is
// needed, and the form's values are written without comparison. Without it, the condition is the
// key of the selected record and only values that differ from the dataset are written.
void Form::SaveChanges() {
  webui::TUniDBGrid* grid = ResultGrid();
  if (grid == nullptr) return Alert(std::string(kNoGrid) + props.value("GetSearchDataName"));
  util::TextList fieldList;
  const bool large = GetFieldList(host, fieldList, table, true);
  const std::string updateCondition = props.value("UpdateCondition");
  // May be null; that is accepted only when "UpdateCondition" is set.
  data::Dataset* ds = CurrentRecord(*grid);
  std::string condition;
  if (!updateCondition.empty()) {
    condition = detail::SqlSubstitute(host, page.pageCount, updateCondition);
  } else {
    const std::string key = Key(ds);
    if (key.empty() || table.empty()) return Alert("您还没有选定要修改的记录 !");
    condition = KeyCondition(key);
  }
  // Read only after the checks above, so their early returns leave no temporary picture files
  // behind.
  const std::vector<FormLine> lines = Lines(fieldList);
  // The comparison is between texts, so a number that differs only in its formatting counts as
  // changed. A field missing from the dataset has no old value to compare with and is left out.
  auto changed = [&](const FormLine& l) {
    if (!updateCondition.empty()) return true;
    if (ds == nullptr || ds->fieldIndex(l.field) < 0) return false;
    return ds->text(l.field) != l.value;
  };
  std::string assignments;
  auto append = [&](const std::string& a) { assignments += (assignments.empty() ? "" : ",") + a; };
  if (!large) {
    for (const auto& l : lines) {
      // Bare column names: "table.field" on the left of SET is not accepted by every SQL
      // dialect, and the statement names the one table anyway.
      if (l.kind == kKindPicturePath && !l.value.empty()) {
        append(l.field + "=" + SqlLiteral(kKindText, l.value));
      } else if (changed(l)) {
        // A picture path gets here only when it is empty, and BareValue turns it into NULL, so
        // clearing a picture stores NULL.
        std::string literal;
        if (l.kind == kKindText) {
          literal = SqlLiteral(kKindText, l.value);
        } else if (!BareValue(*this, l, literal, "修改数据出现错误！")) {
          return;
        }
        append(l.field + "=" + literal);
      }
    }
    // Nothing differs, so no request is sent and no message appears.
    if (assignments.empty()) return;
    const std::string reply =
        host.Data().Updata_OneRecord(table + "<p>" + assignments + "<p>" + condition);
    Alert(reply == data::kReplyOk ? "修改数据成功！" : "修改数据出现错误！");
    return;
  }
  std::string f1, f2, s1, s2;
  int largeCount = 0;
  for (const auto& l : lines) {
    if (l.kind == kKindPicturePath) continue;
    if (l.kind == kKindLargeData) {
      if (++largeCount > 2) {
        DropPictureFiles(lines);
        return Alert(kTooMany);
      }
      // Large fields skip the comparison with the dataset; whatever bytes the file holds are sent.
      std::string bytes = detail::TakeFileBytes(host, l.value);
      std::string name = bytes.empty() ? std::string() : l.field;
      (largeCount == 1 ? f1 : f2) = std::move(name);
      (largeCount == 1 ? s1 : s2) = std::move(bytes);
      continue;
    }
    if (!changed(l)) continue;
    std::string literal;
    if (l.kind == kKindText) {
      literal = SqlLiteral(kKindText, l.value);
    } else if (!BareValue(*this, l, literal, "修改数据出现错误！")) {
      DropPictureFiles(lines);
      return;
    }
    append(l.field + "=" + literal);
  }
  // assignments may be empty here, since a change can consist of streams alone.
  const std::string reply =
      host.Data().UpdateOneRecord_HaveStream(table, assignments, condition, f1, f2, s1, s2);
  Alert(reply == data::kReplyOk ? std::string("修改数据成功！") : "修改数据出现错误！" + reply);
}

}  // namespace

// Adds the key column to an explicit column list, because Delete and SaveChanges need it in the
// result. "select name from T" becomes "Select name,TORVANBH  from T". With hideSystemNumber "1"
// the column is not added, and a result without it offers no key for those two actions.
std::string SearchSelectPart(std::string_view query, std::string_view hideSystemNumber) {
  const std::string upper = util::UpperCase(query);
  const std::size_t from = upper.find("FROM");
  // Positions found in the uppercase copy are used to cut the original, which keeps the case of
  // names and relies on both having the same length.
  if (from == std::string::npos) return std::string(query);
  std::string_view head = query.substr(0, from);
  // 6 is the length of "select", so the query must begin with that word, without leading blanks.
  std::string select = util::Trim(head.size() > 6 ? head.substr(6) : std::string_view());
  if (select != "*" && hideSystemNumber != "1" && select.find("TORVANBH") == std::string::npos) {
    select += ",TORVANBH";
  }
  return "Select " + select + "  " + std::string(query.substr(from));
}

// Tidies a condition whose first part is missing: "select * from T where and a=1" keeps only "a=1"
// after WHERE. If nothing is left of the condition, WHERE goes as well, since the statement would
// not be valid with an empty one.
std::string SearchWherePart(std::string_view query) {
  const std::string upper = util::UpperCase(query);
  const std::size_t where = upper.find("WHERE");
  if (where == std::string::npos) return std::string(query);
  const std::string head(query.substr(0, where));
  std::string condition = util::Trim(query.substr(where + 5));
  if (util::UpperCase(condition).starts_with("AND")) condition = util::Trim(condition.substr(3));
  if (util::UpperCase(condition).starts_with("OR")) condition = util::Trim(condition.substr(2));
  if (condition.empty()) return head;
  return head + " WHERE " + condition;
}

// Success means only that no exception was thrown: an action that ended in an alert also returns
// success, and so does an unknown action number, which does nothing.
util::Status ExecRecordFormAction(pages::PagesHost& host, int action,
                                  const logic::PageScope& page,
                                  const util::TextList& buttonProperties) {
  Form form{host, page, buttonProperties, buttonProperties.value("TableName")};
  try {
    switch (action) {
      case kSaveNew:
        form.SaveNew();
        break;
      case kSearch:
        form.Search();
        break;
      case kDelete:
        form.Delete();
        break;
      case kSaveChanges:
        form.SaveChanges();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    return util::Status::failure(e.what());
  }
  return util::Status::success();
}

// Handles a click in a data grid: finds the grid's design on its page, moves the dataset's cursor
// to the clicked row, fills the controls bound to "TableName" and stores the key for the session.
// Without a dataset or rows the filling is skipped, but the grid's logic still runs.
void MyUniDBGrid1CellClick(pages::PagesHost& host, webui::Control& control, webui::EventArgs* e) {
  auto* grid = dynamic_cast<webui::TUniDBGrid*>(&control);
  if (grid == nullptr) return;
  std::string design;
  int page = -1;
  pages::GetDesignControlName(grid->name(), design, page);
  const pages::PageDefinition* def = pages::ReturnStringList(host.Pages(), page);
  if (def == nullptr) return;
  const std::string source = pages::CutCopySuffix(design);
  // The added comma closes the last entry: "a,b" becomes "a,b,", so the test for "b," below finds
  // it.
  const std::string notSend = def->controlProperty(source, "NotSendFieldList") + ",";
  const std::string table = def->controlProperty(source, "TableName");
  data::Dataset* ds = GridDataSet(host, *grid);
  if (ds != nullptr && !ds->empty()) {
    // The row sent with the event takes precedence over the grid's selection. If it is not a
    // number or lies outside the dataset, the cursor stays put.
    if (e != nullptr) {
      const auto row = util::TryStrToInt(e->params.value("row"));
      if (row && *row >= 0 && static_cast<std::size_t>(*row) < ds->recordCount()) {
        ds->setRecNo(static_cast<std::size_t>(*row) + 1);
      }
    } else {
      SyncCursorFromGrid(*grid, *ds);
    }
  }
  if (!table.empty() && ds != nullptr && !ds->empty()) {
    util::TextList fvl;
    // With false the list pairs each field with a control's design name, such as "T.name=Edit1",
    // rather than with its value.
    GetFieldValueListToFieldList(host, fvl, table, false, page);
    const logic::SessionState& s = host.Logic().Session();
    for (std::size_t i = 0; i < fvl.count(); ++i) {
      const std::string qualified = fvl.name(i);
      const std::string field = qualified.substr(qualified.find('.') + 1);
      if (notSend.find(field + ",") != std::string::npos) continue;
      webui::Control* target = detail::FindControl(host, fvl.valueFromIndex(i), page);
      if (target == nullptr || ds->fieldIndex(field) < 0) continue;
      const data::CellValue& cell = ds->value(field);
      // Binary contents have no text to show, so the control keeps what it displayed before.
      if (cell.isBlob()) continue;
      std::string value = cell.asText();
      // A stored path becomes an address below SystemUrl: "pic\a.jpg" first gets a leading
      // backslash and then turns into "/pic/a.jpg".
      if (pages::IsKind(target, pages::Kind::FixedPicture)) {
        if (!value.starts_with("\\")) value.insert(0, "\\");
        std::replace(value.begin(), value.end(), '\\', '/');
        value = s.SystemUrl + value;
      }
      controls::SetMyCreateControlValue(host, value, *target);
    }
  }
  // Stored before the call below, so that the grid's logic can already read the key of the clicked
  // record.
  if (ds != nullptr && !ds->empty() && ds->fieldIndex("TORVANBH") >= 0) {
    host.Logic().Session().ShareValueData.setValue(table + ".TORVANBH", ds->text("TORVANBH"));
  }
  logic::MyExecControlLogical(host.Logic(), grid->name());
}

}  // namespace torvan::datacmds
