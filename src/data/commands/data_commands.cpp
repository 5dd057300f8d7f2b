/*
 * Implements the data commands that scripts call. Every handler first gets the pages host from the
 * run and returns at once when there is none, then reads its arguments, works through the data
 * module, a dataset or the memory tables, and leaves its result in controls, share values or the
 * run's outcome. Lists of rows pass through the session's UserList, a working buffer shared by the
 * commands that use it. Insert and update both go through CollectRecord, which checks all field
 * and control pairs before a statement is sent. BindDataCommands connects the handlers to their
 * command codes.
 */
#include "data/commands/data_commands.h"

#include "controls/substitution.h"
#include "controls/values.h"
#include "data/commands/dictionary_picker.h"
#include "data/commands/field_list.h"
#include "data/commands/grid_data.h"
#include "data/commands/support.h"
#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "logic/macros.h"
#include "logic/session_state.h"
#include "pages/kinds.h"
#include "pages/names.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"

namespace torvan::datacmds {

using detail::FindControl;
using detail::NameList;
using detail::PagesOrFail;
using detail::SqlArg;
using detail::SqlSubstitute;

namespace {

// Start of the failure message when a write finds neither a share name nor a control; the callers
// append the target's name.
constexpr std::string_view kNoTarget = "没有找到数据存放控件";

// Returns a reference, so share values and lists changed through it are the session's own.
logic::SessionState& SessionOf(pages::PagesHost& host) { return host.Logic().Session(); }

// Packs table, fields and condition, in that order, into the single text that Read_OneRecord
// takes. The parts are joined as they are, so they must not contain "<p>" themselves.
std::string RecordText(std::string_view a, std::string_view b, std::string_view c) {
  return std::string(a) + "<p>" + std::string(b) + "<p>" + std::string(c);
}

}  // namespace

void Cmd_ExecSqlNoReturn(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  std::string statement = SqlArg(run, *host, 1);
  // The second pass works on the result of the first, so a reference that came in with a
  // substituted value is resolved too.
  if (run.Arg(2) == "1") statement = SqlSubstitute(*host, run.PageCount(), statement);
  const std::string reply = host->Data().Get_ExecSqlStringNoReturn(statement);
  if (reply != data::kReplyOk) return run.Fail(reply);
  run.outcome.Info = reply;
}

// The kind of the container picks the path: list and combo boxes receive finished lines with the
// fields already joined, while a grid gets its own dataset loaded by a query.
void Cmd_GetDBTextDataToContainer(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string name = run.SubstitutedArg(1);
  const std::string table = SqlArg(run, *host, 2);
  const std::string fields = SqlArg(run, *host, 3);
  const std::string condition = SqlArg(run, *host, 4);
  std::string separator = run.Arg(5);
  if (separator.empty()) separator = ",";
  webui::Control* c = FindControl(*host, name, run.PageCount());
  if (c == nullptr) return run.Fail("数据存放容器错误！操作终止" + name);
  // This is the session's list, not a copy: the fetches below are given it to fill, and it is then
  // read back as one line per record.
  util::TextList& rows = SessionOf(*host).UserList;
  if (auto* list = pages::AsKind<webui::TUniListBox>(c, pages::Kind::ListBox)) {
    host->Data().Get_Table_AllRecordEx(rows, table, fields, condition, separator, "");
    // The present items are copied, the rows put behind them and the whole list set again, so
    // running the command twice on the same data lists its rows twice.
    std::vector<std::string> items = list->items();
    items.insert(items.end(), rows.begin(), rows.end());
    list->setItems(std::move(items));
    return;
  }
  if (auto* combo = pages::AsKind<webui::TUniComboBox>(c, pages::Kind::ComboBox)) {
    host->Data().Get_Table_AllRecordEx(rows, table, fields, condition, separator, "");
    combo->setItems(rows.lines());
    return;
  }
  if (auto* grid = pages::AsKind<webui::TUniDBGrid>(c, pages::Kind::Grid)) {
    std::string query = "Select " + fields + " From " + table;
    // An empty condition leaves out the Where part, and the grid then gets the whole table.
    if (!condition.empty()) query += " Where " + condition;
    data::Dataset* ds = GridDataSet(*host, *grid);
    if (ds == nullptr) return run.Fail(name + " 没有设置显示数据源");
    host->Data().ClientDataSetGetData(*ds, query);
    ShowDataSetInGrid(*grid, ds);
    return;
  }
  // Reached when the control exists but is none of the three kinds above; its tag is reported to
  // help find the wrong control.
  run.Fail("文本数据存放容器错误！操作终止 tag=" + std::to_string(c->tag()) + ".");
}

void Cmd_AddCompenontValue(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string sources = run.SubstitutedArg(1);
  const std::string target = run.SubstitutedArg(2);
  // Read without substitution, so that a bare "@" reaches the tests below as a mode sign.
  std::string joiner = run.Arg(3);
  std::string result;
  if (joiner == "@") {
    // The text was already substituted when it was read, so references in it arrive here as
    // values.
    result = sources;
  } else {
    // A single "@" is taken as the mode sign, so joining with that character has to be written
    // double.
    if (joiner == "@@") joiner = "@";
    // The joiner goes before each value, and the surplus first one is cut off after the loop: "a"
    // and "b" with "-" give "-a-b", then "a-b". An empty value keeps its joiner, so "a", "" and
    // "c" give "a--c".
    for (const auto& name : NameList(sources)) {
      result += joiner + controls::ReturnCreateControlValue(*host, name, run.PageCount());
    }
    if (!result.empty()) result.erase(0, joiner.size());
  }
  if (!controls::SetMyCreateControlValueEx(*host, result, target, run.PageCount())) {
    run.Fail(std::string(kNoTarget) + target);
  }
}

void Cmd_SelectDbDataIfExists(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string reply = host->Data().Read_OneRecord(
      RecordText(SqlArg(run, *host, 1), SqlArg(run, *host, 2), SqlArg(run, *host, 3)));
  // An empty reply is taken as no match. The answer is left in the share value for later script
  // steps to test.
  SessionOf(*host).SetShareValue(20, reply.empty() ? "0" : "1");
}

void Cmd_GetDBOneDataToCompenont(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string targets = run.SubstitutedArg(1);
  const std::string reply = host->Data().Read_OneRecord(
      RecordText(SqlArg(run, *host, 2), SqlArg(run, *host, 3), SqlArg(run, *host, 4)));
  // A second item decides the mode: "a,b" spreads the fields over the targets, while "a" alone
  // takes the single-target path below.
  if (!util::GetItem(targets, ",", 2).empty()) {
    // Without this return, each target would be overwritten with an empty field.
    if (reply.empty()) return;
    // Items count from 1, and the first empty name ends the list. For targets "a,b" and the reply
    // "7<p>Oak", a gets 7 and b gets Oak; for "a,b,,d" nothing after b is filled.
    for (int k = 1;; ++k) {
      const std::string target = util::GetItem(targets, ",", k);
      if (target.empty()) break;
      if (!controls::SetMyCreateControlValueEx(*host, util::GetItem(reply, "<p>", k), target,
                                               run.PageCount())) {
        // Stops at the first target that cannot be written; the targets before it keep their new
        // values.
        return run.Fail(std::string(kNoTarget) + " " + target);
      }
    }
    return;
  }
  const std::string target = util::GetItem(targets, ",", 1);
  if (target.empty()) return;
  // A single target receives the whole reply, so several fields arrive still separated by "<p>",
  // and no record writes an empty text.
  if (!controls::SetMyCreateControlValueEx(*host, reply, target, run.PageCount())) {
    run.Fail(std::string(kNoTarget) + " " + target);
  }
}

namespace {

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> list) {
  for (auto v : list) {
    if (s == v) return true;
  }
  return false;
}

// The format must match a listed one exactly, including case, since "MM" and "mm" are separate
// entries. Any other format adds nothing to the code.
std::string DateItem(std::string_view format) {
  if (IsOneOf(format, {"yyyy", "MM", "dd", "yyyy-MM-dd", "yyyyMMdd", "HH", "mm", "ss",
                       "HH:mm:ss", "HHmmss", "zzz", "HH:mm:ss.zzz", "HHmmsszzz",
                       "yyyy-MM-dd HH:mm:ss", "yyyyMMdd HHmmss", "yyyyMMddHHmmss",
                       "yyyyMMddHHmmsszzz"})) {
    return util::FormatDateTime(format, util::Now());
  }
  return {};
}

// Takes an item without its leading "Q". The text before the first bar is the minimum width and
// all the rest is the query, which may contain further bars. With "4|" and a query that replies
// "27", the result is "0027".
std::string QueryItem(pages::PagesHost& host, std::string_view rest) {
  // A missing or unreadable width becomes 0, which turns padding off.
  const int width = util::StrToIntDef(util::GetItem(rest, "|", 1), 0);
  const std::size_t bar = rest.find('|');
  std::string query(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  // Macros are replaced here as well because a template expanded with substitute false has not
  // been through any replacement yet.
  logic::ReplaceIdMacros(SessionOf(host), query);
  logic::ReplaceDateMacros(query);
  std::string reply = host.Data().Get_ExecSqlString(query, ",");
  // Only short replies are padded; one that is already as long as the width or longer is kept
  // whole. The length is counted in bytes.
  if (width > 0 && reply.size() < static_cast<std::size_t>(width)) {
    reply.insert(0, static_cast<std::size_t>(width) - reply.size(), '0');
  }
  return reply;
}

}  // namespace

// Cuts the template first, then substitutes and reads one item at a time, choosing by its first
// letter. "SPO-^DyyyyMMdd^Q4|" plus a query replying "27" gives "PO-", today's eight digits and
// "0027". An item with another first letter is skipped.
std::string ExpandCodeTemplate(pages::PagesHost& host, std::string_view codeTemplate,
                               bool substitute, int pageCount) {
  std::string code;
  for (int k = 1;; ++k) {
    // The untouched item is kept beside the substituted one because a "Q" item has to be
    // substituted again in another form.
    const std::string raw = util::GetItem(codeTemplate, "^", k);
    std::string item = raw;
    if (substitute) controls::ReplaceMyCreateControlValue(host, item, pageCount, false);
    // The first empty item ends the expansion, whether the template is used up or substitution
    // left nothing. The test also makes reading item[0] valid.
    if (item.empty()) break;
    switch (item[0]) {
      case 'S':
        code += item.substr(1);
        break;
      case 'D':
        code += DateItem(std::string_view(item).substr(1));
        break;
      case 'Q':
        // Starts again from the raw item: the plain form already made has its inserted values
        // unquoted for SQL, and quotes can only be doubled while the values are being inserted.
        if (substitute) item = SqlSubstitute(host, pageCount, raw);
        code += QueryItem(host, std::string_view(item).substr(1));
        break;
      default:
        break;
    }
  }
  return code;
}

void Cmd_GetAutoCode(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string target = run.SubstitutedArg(1);
  // The template is passed as written. Substituting it here would put values in before the cut at
  // "^" and let them form items of their own.
  const std::string code = ExpandCodeTemplate(*host, run.Arg(2), true, run.PageCount());
  if (!controls::SetMyCreateControlValueEx(*host, code, target, run.PageCount())) {
    run.Fail(std::string(kNoTarget) + " " + target);
  }
}

namespace {

// Reserved table name that marks a memory table; it is compared exactly, case included.
constexpr std::string_view kMemoryTable = "Memory_Table";

// One side of a copy. The memory name is filled in either way, but it counts only when table
// equals kMemoryTable.
struct TableRef {
  std::string table;
  std::string memory;
};

// Cuts at the first dot: "Memory_Table.Cart" gives the memory table "Cart", while "Memory_Table"
// with no dot, or with nothing after it, gives the default name.
TableRef SplitTableRef(std::string_view text) {
  TableRef r;
  const std::size_t dot = text.find('.');
  r.table = std::string(text.substr(0, dot));
  if (dot != std::string_view::npos) r.memory = std::string(text.substr(dot + 1));
  if (r.memory.empty()) r.memory = "SysMemoryTable";
  return r;
}

}  // namespace

void Cmd_MoveSelectDataToNewTable(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const TableRef source = SplitTableRef(SqlArg(run, *host, 1));
  const std::string fields = SqlArg(run, *host, 2);
  const std::string condition = SqlArg(run, *host, 3);
  const TableRef target = SplitTableRef(SqlArg(run, *host, 4));
  const std::string targetFields = SqlArg(run, *host, 5);
  const bool fromMemory = source.table == kMemoryTable;
  const bool toMemory = target.table == kMemoryTable;
  // Between two database tables the server does the whole copy in one statement, so no rows pass
  // through this process.
  if (!fromMemory && !toMemory) {
    std::string statement = "INSERT INTO " + target.table + " ";
    // Without a column list, the selected fields must match the target table's columns in number
    // and order.
    if (!targetFields.empty()) statement += "(" + targetFields + ")";
    statement += " SELECT " + fields + " FROM " + source.table;
    if (!condition.empty()) statement += " WHERE " + condition;
    const std::string reply = host->Data().Get_ExecSqlStringNoReturn(statement);
    // The statement is added to the reply so that the message shows the SQL as it stood after
    // substitution.
    if (reply != data::kReplyOk) run.Fail(reply + " " + statement + ";");
    return;
  }
  if (fromMemory && toMemory) return;
  // Fetched only now, so a copy between database tables works even where there are no memory
  // tables.
  data::MemoryTableList* tables = host->Logic().MemoryTables();
  if (tables == nullptr) return run.Fail(logic::NotAvailableMessage("memory tables"));
  if (toMemory) {
    tables->DataBaseTableToMemoryTable(target.memory, targetFields, source.table, fields,
                                       condition);
    return;
  }
  util::TextList fieldList;
  // The field list describes the target, because its fields decide how the values from memory must
  // be written.
  GetFieldList(*host, fieldList, target.table, false);
  const std::string reply = tables->MemoryTableToDataBaseTable(
      source.memory, fieldList, target.table, fields, targetFields, condition);
  // Selects again with an empty condition after a copy that used one. It stands before the test of
  // the reply, so it also runs after a failed copy.
  if (!condition.empty()) tables->SelectMemoryTable(source.memory, "");
  if (reply != data::kReplyOk) return run.Fail(reply);
  run.outcome.Info = reply;
}

// Fills a request in steps: the control to run afterwards, the rows and the positions of the
// returned fields, the receiving controls, then the placement. A missing returned field or control
// list shows an alert and ends the command without opening the picker.
void Cmd_GetDataToDictionary(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string table = SqlArg(run, *host, 1);
  std::string fields = SqlArg(run, *host, 2);
  const std::string returned = SqlArg(run, *host, 3);
  const std::string condition = SqlArg(run, *host, 4);
  std::string order = run.Arg(5);
  const std::string controlsList = run.Arg(6);
  const std::string placement = run.Arg(7);
  const std::string size = run.SubstitutedArg(8);
  const std::string anchor = run.SubstitutedArg(9);
  const std::string offset = run.SubstitutedArg(10);
  const std::string next = run.SubstitutedArg(11);

  logic::SessionState& s = SessionOf(*host);
  // Written even when empty, so that the control name of an earlier call does not stay in force.
  s.ShareValueData.setValue("System_RunTime_Use_ControlName", next);
  if (!next.empty()) {
    s.ShareValueData.setValue("System_RunTime_Use_PageCount", std::to_string(run.PageCount()));
  }

  DictionaryRequest request;
  if (!table.empty()) {
    // With no fields given, they come from the stored definition of the table: one line per field,
    // its name standing before the first "--".
    if (fields.empty()) {
      util::TextList def(host->Data().Read_OneRecord(
          "TORVAN_CreateTable_data<p>TableMx<p>TableName='" + table + "'"));
      for (std::size_t i = 0; i < def.count(); ++i) {
        fields += (i ? "," : "") + util::GetItem(def[i], "--", 1);
      }
    }
    const std::vector<std::string> fieldNames = NameList(fields);
    std::string positions;
    // Turns the returned names into positions counted from 1: with fields "Id,Name,Price",
    // returned "Price,Id" becomes "3,1". Names must match exactly, and the first match counts.
    for (const auto& r : NameList(returned)) {
      std::size_t pos = 0;
      for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i] == r) {
          pos = i + 1;
          break;
        }
      }
      if (pos == 0) return run.host().ShowAlert("没有找到返回字段");
      positions += (positions.empty() ? "" : ",") + std::to_string(pos);
    }
    request.ReturnNumList = positions;
    if (order.empty()) order = "TORVANBH";
    util::TextList& rows = s.UserList;
    // The fields are fetched in the same order in which the positions above were counted, so
    // neither may be reordered alone.
    host->Data().Get_Table_AllRecordEx(rows, table, fields, condition, "--", order);
    request.rows = rows.lines();
  } else {
    // Without a table the given fields are the rows, and no positions are set.
    request.rows = NameList(fields);
  }
  if (controlsList.empty()) return run.host().ShowAlert("没有找到返回控件");
  request.ControlNameList = controlsList;
  request.PageCount = run.PageCount();
  if (placement == "0") {
    request.placement = DictionaryRequest::Placement::Maximized;
  } else if (placement == "1" || placement == "2") {
    request.width = util::StrToIntDef(util::GetItem(size, ",", 1), 100);
    request.height = util::StrToIntDef(util::GetItem(size, ",", 2), 200);
    if (placement == "1") {
      request.placement = DictionaryRequest::Placement::Centred;
    } else if (webui::Control* a = FindControl(*host, anchor, run.PageCount())) {
      request.placement = DictionaryRequest::Placement::AtAnchor;
      // The offset gives the downward move first, then the sideways one. With no offset, an anchor
      // at top 40 and left 100 puts the picker at 41 and 98.
      request.top = a->top() + util::StrToIntDef(util::GetItem(offset, ",", 1), 1);
      request.left = a->left() + util::StrToIntDef(util::GetItem(offset, ",", 2), -2);
    }
  }
  const util::Status shown = host->ShowDictionary(request);
  if (!shown) run.Fail(shown.error);
}

namespace {

// The parts of a record command shared by InserOneData and UpdateOneData.
struct RecordParts {
  // Both lists grow together in CollectRecord, so literals[i] belongs to names[i]; the joins and
  // pairs built later depend on this.
  std::vector<std::string> names;
  std::vector<std::string> literals;
  // Result of GetFieldList for the table; it chooses between the plain call and the one that
  // carries streams.
  bool large = false;
};

// Pairs fields with controls by position and checks each pair against the table's field list. It
// returns false only after failing the run, so callers just return, and nothing has been written
// by then.
bool CollectRecord(logic::Run& run, pages::PagesHost& host, RecordParts& out) {
  const std::string table = run.Arg(1);
  const std::string fields = run.Arg(2);
  const std::string controlNames = run.Arg(5);
  util::TextList fieldList;
  out.large = GetFieldList(host, fieldList, table, false);
  for (int k = 1;; ++k) {
    const std::string field = util::GetItem(fields, ",", k);
    // The first empty field name ends the record; control names beyond it are ignored.
    if (field.empty()) break;
    const std::string control = util::GetItem(controlNames, ",", k);
    if (control.empty()) {
      run.Fail("字段:" + field + " 没有对应的控件值");
      return false;
    }
    const std::string value = controls::ReturnCreateControlValue(host, control, run.PageCount());
    // The not-found marker of a control that does not exist is no value to store.
    if (value == controls::kNotFound) {
      run.Fail("字段:" + field + " 没有对应的控件值");
      return false;
    }
    const int at = fieldList.indexOfName(field);
    if (at < 0) {
      run.Fail("字段:" + field + " 在数据表中没有找到");
      return false;
    }
    // The field list holds each field's kind code as the value beside its name; an unreadable code
    // counts as 0.
    const int kind = util::StrToIntDef(fieldList.valueFromIndex(static_cast<std::size_t>(at)), 0);
    // An empty value passes this check, and SqlLiteral decides how it is written for a number
    // field.
    if (kind == kKindNumber && !value.empty() && !IsNumberLiteral(value)) {
      run.Fail(NotANumberMessage(field, value));
      return false;
    }
    out.names.push_back(field);
    out.literals.push_back(SqlLiteral(kind, value));
  }
  return true;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
  return s;
}

// Shows an alert only when asked to, and leaves the run's outcome as it is.
void Notify(logic::Run& run, std::string_view flag, const std::string& reply) {
  if (flag != "1") return;
  if (reply != data::kReplyOk) {
    run.host().ShowAlert("保存数据失败:" + reply);
  } else {
    run.host().ShowAlert("保存数据成功");
  }
}

// Large-data field k: its name when the picture control gave a stream, else empty.
void LargeData(logic::Run& run, pages::PagesHost& host, int fieldArg, int controlArg,
               std::string& field, std::string& stream) {
  // The stream must be read first, because the field name is kept only when there is one. A field
  // without a picture is thus passed on with an empty name.
  stream = detail::PictureStream(host, run.Arg(controlArg), run.PageCount());
  field = stream.empty() ? std::string() : run.Arg(fieldArg);
}

}  // namespace

void Cmd_InserOneData(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  RecordParts parts;
  if (!CollectRecord(run, *host, parts)) return;
  const std::string table = run.Arg(1);
  std::string reply;
  if (!parts.large) {
    // A table without a large-data field still gets its record, through the plain insert.
    reply = host->Data().Insert_OneRecord(table + "<p>" + Joined(parts.names) + "<p>" +
                                          Joined(parts.literals));
  } else {
    std::string f1, f2, s1, s2;
    // Arguments pair up as 3 with 6 and 4 with 7. The call below takes both field names before
    // both streams; all are strings, so the compiler would not notice a swap.
    LargeData(run, *host, 3, 6, f1, s1);
    LargeData(run, *host, 4, 7, f2, s2);
    reply = host->Data().InsertOneRecord_HaveStream(table, Joined(parts.names),
                                                    Joined(parts.literals), f1, f2, s1, s2);
  }
  Notify(run, run.Arg(8), reply);
}

void Cmd_UpdateOneData(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  RecordParts parts;
  if (!CollectRecord(run, *host, parts)) return;
  const std::string table = run.Arg(1);
  // The condition takes position 8 here, which moves the notify flag to 9, whereas the insert has
  // it at 8.
  const std::string condition = SqlArg(run, *host, 8);
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    // Joins each name to its literal, for example "Price" and "5" to "Price=5".
    pairs.push_back(parts.names[i] + "=" + parts.literals[i]);
  }
  std::string reply;
  if (!parts.large) {
    // As for inserts: the plain update instead of silently writing nothing.
    reply = host->Data().Updata_OneRecord(table + "<p>" + Joined(pairs) + "<p>" + condition);
  } else {
    std::string f1, f2, s1, s2;
    LargeData(run, *host, 3, 6, f1, s1);
    LargeData(run, *host, 4, 7, f2, s2);
    reply = host->Data().UpdateOneRecord_HaveStream(table, Joined(pairs), condition, f1, f2, s1,
                                                    s2);
  }
  Notify(run, run.Arg(9), reply);
}

// Publishes each checked row in the share list under names made from the grid and field, then runs
// the control's script, which can read them there.
void Cmd_DBGridSelectExecControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string gridName = run.SubstitutedArg(1);
  const std::string control = run.SubstitutedArg(2);
  webui::Control* c = FindControl(*host, gridName, run.PageCount());
  auto* grid = pages::AsKind<webui::TUniDBGrid>(c, pages::Kind::Grid);
  if (grid == nullptr) return run.Fail("没有找到数据网格控件 : " + gridName);
  data::Dataset* ds = GridDataSet(*host, *grid);
  util::TextList& share = SessionOf(*host).ShareValueData;
  // A copy of the checked rows, so a script that changes the checks does not disturb the loop.
  const std::vector<int> checked = grid->checkedRows();
  for (std::size_t k = 0; k < checked.size(); ++k) {
    const int row = checked[k];
    // Tested on each pass, because a script run for an earlier row may have changed the number of
    // records. The message counts checked rows from 1.
    if (ds == nullptr || row < 0 || static_cast<std::size_t>(row) >= ds->recordCount()) {
      return run.Fail("没有找到第 " + std::to_string(k + 1) + " 钩选的网格数据 : " + gridName);
    }
    // Checked rows count from 0 and record numbers from 1, so row 0 is record 1.
    ds->setRecNo(static_cast<std::size_t>(row) + 1);
    for (std::size_t f = 0; f < ds->fieldCount(); ++f) {
      // For a grid "Orders" with a field "Id", the entry is "Orders_Id". The next row overwrites
      // it, so the script sees one row at a time.
      share.setValue(gridName + "_" + ds->fields()[f].name, ds->value(f).asText());
    }
    const logic::RResult r =
        logic::ExecLogicalSQLString(run.host(), run.page().controlList, run.page().container,
                                    run.PageCount(), control, logic::kModeClick);
    // Each run replaces the outcome, so the command ends with that of the last script run,
    // including the failed one that stops the loop.
    run.outcome = r;
    if (!r.Id) break;
  }
  if (checked.empty() || ds == nullptr) return;
  // One pass over the fields is enough, since all rows used the same entry names.
  for (const auto& f : ds->fields()) share.setValue(gridName + "_" + f.name, "");
  // Shows the dataset again after the loop has moved its current record.
  ShowDataSetInGrid(*grid, ds);
}

// A handler is reachable through the table only once it is bound, so a new data command needs its
// own line here.
void BindDataCommands(logic::CommandTable& table) {
  using logic::Command;
  table.Bind(Command::GetDBTextDataToContainer, &Cmd_GetDBTextDataToContainer);
  table.Bind(Command::AddCompenontValue, &Cmd_AddCompenontValue);
  table.Bind(Command::SelectDbDataIfExists, &Cmd_SelectDbDataIfExists);
  table.Bind(Command::GetDBOneDataToCompenont, &Cmd_GetDBOneDataToCompenont);
  table.Bind(Command::GetAutoCode, &Cmd_GetAutoCode);
  table.Bind(Command::ExecSqlNoReturn, &Cmd_ExecSqlNoReturn);
  table.Bind(Command::MoveSelectDataToNewTable, &Cmd_MoveSelectDataToNewTable);
  table.Bind(Command::GetDataToDictionary, &Cmd_GetDataToDictionary);
  table.Bind(Command::InserOneData, &Cmd_InserOneData);
  table.Bind(Command::UpdateOneData, &Cmd_UpdateOneData);
  table.Bind(Command::DBGridSelectExecControl, &Cmd_DBGridSelectExecControl);
}

}  // namespace torvan::datacmds
