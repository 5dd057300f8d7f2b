// List boxes, list views and the saving of a list box.

#include <stdexcept>

#include "controls/commands/command_common.h"
#include "controls/commands/html_report.h"
#include "controls/commands/js_literal.h"
#include "controls/commands/list_view.h"
#include "controls/commands/ui_commands.h"
#include "controls/html_place.h"
#include "controls/values.h"
#include "data/data_module.h"
#include "data/memtable/memtable_commands.h"
#include "logic/macros.h"
#include "pages/kinds.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::controls {

using detail::FindOnPage;
using detail::PagesOrFail;

namespace {

constexpr std::string_view kBadLine = "行号选择错误:";

// A control of another type ends in an exception here, not in run.Fail, so callers have to deal
// with a null control before they dereference it for this call.
webui::TUniListBox& AsListBox(webui::Control& c) {
  auto* l = dynamic_cast<webui::TUniListBox*>(&c);
  if (l == nullptr) throw std::runtime_error("控件 " + c.name() + " 不是列表框");
  return *l;
}

// The 0-based index of 1-based line `key`, or -1 when it names no item.
int LineIndex(const std::vector<std::string>& items, std::string_view key) {
  // Text that is not a number, a number below 1 and a number past the end all give -1. With three
  // items, "3" gives index 2 and "4" gives -1.
  const auto n = util::TryStrToInt(key);
  if (!n || *n < 1 || static_cast<std::size_t>(*n) > items.size()) return -1;
  return static_cast<int>(*n - 1);
}

std::string NameOf(std::string_view item) { return util::GetItem(item, "=", 1); }
std::string ValueOf(std::string_view item) {
  // Cuts at the first "=" only, so "a=b=c" has the value "b=c". An item without "=" has an empty
  // value.
  const std::size_t eq = item.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
}

}  // namespace

// Mode "0" picks the item by line number, "1" by its whole text, "2" by its name and "3" by its
// second "=" piece. A bad line number fails the command, while a key that matches nothing, or
// another mode, leaves the list as it was.
void Cmd_DeleteOneListBoxItem(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  webui::Control* c = FindOnPage(*host, run, run.Arg(1));
  if (c == nullptr) return;
  webui::TUniListBox& list = AsListBox(*c);
  const std::string key = run.SubstitutedArg(2);
  const std::string mode = run.Arg(3);
  // The removal is done on a copy; the control changes only when setItems receives the shortened
  // list.
  std::vector<std::string> items = list.items();
  int index = -1;
  if (mode == "0") {
    index = LineIndex(items, key);
    if (index < 0) return run.Fail(std::string(kBadLine) + key);
  } else {
    // The test on index ends the search at the first match, so later duplicates stay in the list.
    for (std::size_t i = 0; i < items.size() && index < 0; ++i) {
      const std::string& item = items[i];
      if ((mode == "1" && item == key) || (mode == "2" && NameOf(item) == key) ||
          (mode == "3" && util::GetItem(item, "=", 2) == key)) {
        index = static_cast<int>(i);
      }
    }
  }
  if (index < 0) return;
  items.erase(items.begin() + index);
  list.setItems(std::move(items));
}

// Mode "0" reads a whole line by number, "1" finds a value by its name and "2" finds a name by its
// value. The first match is written to the target control.
void Cmd_ReadOneListBoxItem(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string boxName = run.Arg(1);
  webui::Control* c = FindOnPage(*host, run, boxName);
  auto* list = pages::AsKind<webui::TUniListBox>(c, pages::Kind::ListBox);
  if (list == nullptr) {
    return run.Fail("源数据存放控件不是列表框:" + boxName);
  }
  const std::string mode = run.Arg(2);
  const std::string key = run.SubstitutedArg(3);
  const std::string target = run.Arg(4);
  const std::vector<std::string>& items = list->items();
  // Keeps "nothing found" apart from "found, but empty": key "a" in mode "1" on the item "a="
  // writes an empty string to the target, while a key without a match leaves the target untouched.
  std::optional<std::string> found;
  if (mode == "0") {
    const int index = LineIndex(items, key);
    if (index < 0) return run.Fail(std::string(kBadLine) + key);
    found = items[static_cast<std::size_t>(index)];
  } else if (mode == "1" || mode == "2") {
    for (const auto& item : items) {
      if (mode == "1" && NameOf(item) == key) {
        found = ValueOf(item);
        break;
      }
      if (mode == "2" && ValueOf(item) == key) {
        found = NameOf(item);
        break;
      }
    }
  }
  if (found && !SetMyCreateControlValueEx(*host, *found, target, run.PageCount())) {
    run.Fail(std::string(detail::kNoTarget) + target);
  }
}

// Writes the count as decimal text, "0" for an empty list. When the list box is not found the
// target is not written.
void Cmd_ReadListBoxCount(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  webui::Control* c = FindOnPage(*host, run, run.Arg(1));
  if (c == nullptr) return;
  const std::string target = run.Arg(2);
  const std::string count = std::to_string(AsListBox(*c).items().size());
  if (!SetMyCreateControlValueEx(*host, count, target, run.PageCount())) {
    run.Fail(std::string(detail::kNoTarget) + target);
  }
}

namespace {

// The column list of one block; "MT:" and "SL:" pieces are substituted on first use and kept so.
class CellColumns {
 public:
  // Empty pieces are kept because the position of a piece selects the row field: in "a,,b" the
  // piece "b" is the third and takes field 3. At the last piece comma is npos, and substr then
  // clips the oversized length to the end of the list.
  CellColumns(logic::Run& run, std::string_view list) : run_(run) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = list.find(',', start);
      pieces_.push_back({std::string(list.substr(start, comma - start)), false});
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }

  // Data goes into the maker's HTML escaped for the place of each placeholder.
  std::string Fill(std::string cell, const std::string& row) {
    // The pieces work one after another on the same cell text. An "MT:" or "SL:" piece also uses
    // up a position: in "A,MT:...,B", "A" takes row field 1 and "B" takes field 3.
    for (std::size_t j = 0; j < pieces_.size(); ++j) {
      Piece& p = pieces_[j];
      const bool special = p.text.starts_with("MT:") || p.text.starts_with("SL:");
      // The result is stored in the piece, so later rows reuse it. The prefix tests below look at
      // the text after this substitution.
      if (special && !p.substituted) {
        p.text = run_.Substitute(p.text);
        p.substituted = true;
      }
      if (p.text.starts_with("MT:")) {
        FillPlaceholder(cell, util::GetItem(p.text, ":", 2), MemoryTableValue(p.text, row));
      } else if (p.text.starts_with("SL:")) {
        // Item 3 is substituted again for each row, unlike the piece around it; item 4 stands in
        // when the result is empty.
        std::string value = run_.Substitute(util::GetItem(p.text, ":", 3));
        if (value.empty()) value = util::GetItem(p.text, ":", 4);
        FillPlaceholder(cell, util::GetItem(p.text, ":", 2), value);
      } else {
        FillPlaceholder(cell, p.text, util::GetItem(row, "<p>", static_cast<int>(j) + 1));
      }
    }
    return cell;
  }

 private:
  struct Piece {
    std::string text;
    bool substituted;
  };

  // The items after "MT" are placeholder, table, field, key mode, key and fallback. With key mode
  // "1" the key item is the number of a row field that holds the real key:
  // "MT:X:goods:price:1:2:none" with the row "7<p>A9" looks up "A9" in "goods" and gives its
  // "price", or "none" when the lookup fails.
  std::string MemoryTableValue(const std::string& spec, const std::string& row) {
    const std::string table = util::GetItem(spec, ":", 3);
    const std::string field = util::GetItem(spec, ":", 4);
    std::string key = util::GetItem(spec, ":", 6);
    const std::string fallback = util::GetItem(spec, ":", 7);
    if (util::GetItem(spec, ":", 5) == "1") {
      key = util::GetItem(row, "<p>", logic::StrToIntStrict(key));
    }
    data::MemoryTableList* tables = run_.host().MemoryTables();
    if (tables == nullptr) return fallback;
    // The read of the field below is given no key, so the table has to be placed on the record
    // first.
    if (!tables->LocalMemoryTable(table, key)) return fallback;
    data::MemoryTable* t = tables->ReturnClientDataSet(table);
    return t == nullptr ? fallback : t->text(field);
  }

  // Held by reference, so a filler must not outlive the command run it was made for.
  logic::Run& run_;
  std::vector<Piece> pieces_;
};

// Loads the rows of one block into the scratch list.
void LoadRows(logic::Run& run, pages::PagesHost& host, std::string_view kind,
              const std::string& source, util::TextList& rows) {
  // Clearing first means that an unknown kind leaves no rows, and the caller then skips the block.
  rows.clear();
  if (kind == "0") {
    rows.setText(source);
  } else if (kind == "1") {
    rows.setText(host.Data().Get_ExecSqlStringAllRecord(source, "<p>"));
  } else if (kind == "2") {
    rows.setText(host.Data().Get_ExecSqlStringHaveImageToBase64(source, "<p>"));
  } else if (kind == "3") {
    data::MemoryTableList* tables = run.host().MemoryTables();
    if (tables == nullptr) throw std::runtime_error(logic::NotAvailableMessage("memory tables"));
    // The source has the form "T<c>F<c>C": C goes to the selection on table T, which comes first,
    // and F goes to the call that returns the rows.
    const std::string table = util::GetItem(source, "<c>", 1);
    tables->SelectMemoryTable(table, util::GetItem(source, "<c>", 3));
    rows.setText(tables->ReturnMemoryTable(table, util::GetItem(source, "<c>", 2), "<p>"));
  }
}

}  // namespace

// Reads the template, fills in the names of the view and the page's control values, then handles
// the blocks in order: load rows, split the block, lay out the cells and send one append script
// per HTML row. The view's hint carries the running row number from block to block and from call
// to call.
void Cmd_InsertToListView(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string viewName = run.SubstitutedArg(1);
  const std::string kinds = run.Arg(2);
  const std::string sources = run.SubstitutedArg(3);
  const std::string templateName = run.SubstitutedArg(4);
  const std::string columnLists = run.SubstitutedArg(5);
  const std::string perRow = run.SubstitutedArg(6);
  const int blocks = util::StrToIntDef(run.Arg(7), 1);

  webui::Control* c = FindOnPage(*host, run, viewName);
  auto* view = pages::AsKind<webui::TUniListBox>(c, pages::Kind::DataListView);
  if (view == nullptr) return run.Fail("数据容器错误!");

  logic::SessionState& s = run.session();
  // A template in the user's own files wins over the one of the same name in UIPicture.
  auto bytes = util::ReadFileInside(view->session().filesPath(), "AllUserPath/" + templateName);
  const std::string second = s.SystemPath + "/UIPicture/" + templateName;
  if (!bytes) bytes = util::ReadFileInside(s.SystemPath, "UIPicture/" + templateName);
  if (!bytes) return run.Fail("没有找到 HTML 模板文件:" + second);

  std::string templ = TemplateFileText(*bytes);
  std::erase_if(templ, [](char ch) { return ch == '\r' || ch == '\n'; });
  const std::string clientId = view->jsId();
  util::ReplaceText(templ, "UniListBoxName", view->name(), true);
  util::ReplaceText(templ, "UniListBoxID", clientId, true);
  ReplaceMyCreateControlValue(*host, templ, run.PageCount(), ValueForm::Html);

  // Leaves a JavaScript string open with a single quote. What follows must pass through JsLiteral,
  // and each script has to close the quote and the call itself.
  const std::string appendStart = "$(\"#" + JsLiteral(clientId) + "\").find(\"ul\").append('";
  // While IfLogin is set the scripts are collected in the session's list instead of going to the
  // host at once.
  auto send = [&](std::string js) {
    if (s.IfLogin) {
      s.IfLoginJSList.add(std::move(js));
    } else {
      run.host().AddJavaScript(js);
    }
  };

  // With a single block the arguments are used whole: a source of lines keeps the "<p>" between
  // its fields.
  auto piece = [blocks](const std::string& arg, int i) {
    return blocks < 2 ? arg : util::GetItem(arg, "<p>", i);
  };
  for (int i = 1; i <= blocks; ++i) {
    const std::string kind = piece(kinds, i);
    const std::string source = piece(sources, i);
    const std::string columnList = piece(columnLists, i);
    const int columns = util::StrToIntDef(piece(perRow, i), 1);
    const std::string block = ListViewBlockTemplate(templ, blocks, i);
    // This kind appends the block's template as it stands, without loading rows or moving the
    // hint.
    if (kind == "99") {
      send(appendStart + JsLiteral(block) + "');");
      continue;
    }
    // With an empty source the list is not reloaded, so the block works on the rows already in
    // UserList, such as those of the block before it.
    if (!source.empty()) LoadRows(run, *host, kind, source, s.UserList);
    const std::size_t rows = s.UserList.count();
    if (rows == 0) continue;
    const auto cells = SplitListViewCells(block, columns);
    if (!cells) return run.Fail("没有找到 HTML 模板中的标记 StartCol文件!");
    // The first number for this block; an empty or non-numeric hint counts as 0. Three rows from
    // base 0 are numbered 0 to 2 and the hint then becomes 4, so the next insertion starts at 4
    // and repeats no number.
    const std::int64_t base = util::StrToInt64Def(view->hint(), 0);
    CellColumns filler(run, columnList);
    const util::TextList& data = s.UserList;
    // The layout call returns the finished rows of the block before the loop sends the first one,
    // so an exception while filling a cell sends nothing of this block.
    for (const auto& html :
         LayoutListViewRows(*cells, columns, base, rows, [&](std::string cell, std::size_t row) {
           return filler.Fill(std::move(cell), data[row]);
         })) {
      send(appendStart + JsLiteral(html) + "')");
    }
    view->setHint(std::to_string(base + static_cast<std::int64_t>(rows) + 1));
  }
}

void Cmd_SaveListBox(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string boxName = run.SubstitutedArg(1);
  std::string folder = run.SubstitutedArg(2);
  const std::string fileName = run.SubstitutedArg(3);
  const std::string message = run.SubstitutedArg(4);
  webui::Control* c = FindOnPage(*host, run, boxName);
  auto* list = pages::AsKind<webui::TUniListBox>(c, pages::Kind::ListBox);
  if (list == nullptr) return run.Fail("没有找到控件 : " + boxName);
  // Puts a backslash on both sides of the folder: "a" with the file name "b" becomes "\a\b.txt",
  // and an empty folder becomes a single backslash, giving "\b.txt".
  if (!folder.starts_with('\\')) folder.insert(folder.begin(), '\\');
  if (!folder.ends_with('\\')) folder.push_back('\\');
  const std::string relative = folder + fileName + ".txt";
  const auto path = util::ResolveInside(run.session().SystemPath, relative);
  // Thrown before anything is written; the message further down is shown only after the write has
  // returned.
  if (!path) throw std::runtime_error("路径 " + relative + " 不在应用目录内");
  detail::WriteFileBytes(path->path.string(), detail::AnsiLinesText(list->items()));
  if (!message.empty()) run.host().ShowAlert(message);
}

}  // namespace torvan::controls
