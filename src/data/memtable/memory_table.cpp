/*
 * Keeps named in-memory tables and moves their rows between text lists, the remote database and
 * bound grids. MemoryTableList finds a table by name and runs the requested operation on it;
 * MemoryTable holds the index and filter and installs them on the dataset through applyView.
 * Inserts and bulk appends suspend that view, so Post or the end of AppendRows has to bring it
 * back. Bound grids share one data source, and RefreshGrids repaints them when its table is dirty
 * or the caller forces it.
 */
#include "data/memtable/memory_table.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdlib>

#include "data/data_module.h"
#include "logic/session_state.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::data {

namespace {

// Pieces of a "," list up to the first empty one.
std::vector<std::string> Items(std::string_view list, std::string_view separator = ",") {
  std::vector<std::string> out;
  for (int n = 1;; ++n) {
    std::string item = util::GetItem(list, separator, n);
    // The loop relies on GetItem giving an empty text past the end; "a,b,,c" yields a and b, and c
    // is not reached.
    if (item.empty()) break;
    out.push_back(std::move(item));
  }
  return out;
}

// Number of pieces of a separated list, empty ones included (an empty list has none).
std::size_t PieceCount(std::string_view list, char separator) {
  if (list.empty()) return 0;
  // N separators make N+1 pieces: "A,,B" counts 3, where Items would stop after 1.
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), separator)) + 1;
}

// The first `chars` code points of a UTF-8 text.
std::string CutToChars(std::string_view s, std::size_t chars) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and any other byte starts one. The cut falls
    // just before the first character too many, so no character is split.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) return std::string(s.substr(0, i));
      ++n;
    }
  }
  return std::string(s);
}

// The cell a text becomes in a field of a given definition.
CellValue TextCell(const FieldDef& f, std::string_view text) {
  // Empty text becomes a null cell for numbers and dates. A number that does not parse throws, so
  // callers that store several fields need a way back.
  switch (f.type) {
    case FieldType::Integer: {
      if (text.empty()) return {};
      if (auto v = util::TryStrToInt(text)) return CellValue::integer(*v);
      throw DatasetError("'" + std::string(text) + "' is not a valid integer value");
    }
    case FieldType::Float: {
      if (text.empty()) return {};
      if (auto v = util::TryStrToFloat(text)) return CellValue::real(*v);
      throw DatasetError("'" + std::string(text) + "' is not a valid floating point value");
    }
    case FieldType::Blob: return CellValue::blob(std::string(text));
    case FieldType::DateTime: return text.empty() ? CellValue() : CellValue::text(std::string(text));
    case FieldType::Text: break;
  }
  // The size counts characters, not bytes, and a longer text is cut without an error: with size 3,
  // "abcde" is stored as "abc". A size of 0 or less sets no limit.
  return CellValue::text(f.size > 0 ? CutToChars(text, static_cast<std::size_t>(f.size))
                                    : std::string(text));
}

// Index order of two cells: null first, numbers by value, everything else by its text.
int CompareCells(const CellValue& a, const CellValue& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  if ((a.isInteger() || a.isReal()) && (b.isInteger() || b.isReal())) {
    // Numbers compare as doubles, so 9 comes before 10; compared as texts, "10" would come first.
    const double x = a.asFloat(), y = b.asFloat();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const int c = a.asText().compare(b.asText());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Each entry reads name:size:visible:width:label, so "Amount:12:1:20:Total" is a visible field of
// size 12, shown 20 wide under the label Total. A size that is not a number leaves the default of
// MemoryFieldSpec in place.
std::vector<MemoryFieldSpec> ParseFieldSpecification(std::string_view spec) {
  std::vector<MemoryFieldSpec> out;
  for (const std::string& entry : Items(spec)) {
    MemoryFieldSpec f;
    f.name = util::GetItem(entry, ":", 1);
    const std::string size = util::GetItem(entry, ":", 2);
    if (auto v = util::TryStrToInt(size)) {
      // Clamping before the cast keeps large numbers from wrapping: 5000000000 becomes 2147483647,
      // and a negative size becomes -1, which Define rejects.
      f.size = static_cast<int>(std::clamp<std::int64_t>(*v, -1, 0x7FFFFFFF));
    }
    const std::string visible = util::GetItem(entry, ":", 3);
    f.visible = visible.empty() || visible[0] != '0';
    f.displayWidth = util::StrToIntDef(util::GetItem(entry, ":", 4), kDefaultDisplayWidth);
    f.label = util::GetItem(entry, ":", 5);
    out.push_back(std::move(f));
  }
  return out;
}

// --- MemoryTable ---------------------------------------------------------------------------------

void MemoryTable::Define(const std::vector<MemoryFieldSpec>& specs) {
  // The definitions are built and checked first, so a bad size throws while the old fields, index
  // and filter are still in place.
  std::vector<FieldDef> defs;
  for (const auto& s : specs) {
    if (s.size <= 0) throw DatasetError(name() + ": invalid size of field '" + s.name + "'");
    FieldDef d;
    d.name = s.name;
    d.type = FieldType::Text;
    d.size = s.size;
    d.visible = s.visible;
    if (s.visible) {
      d.displayWidth = s.displayWidth;
      d.displayLabel = s.label;
    }
    defs.push_back(std::move(d));
  }
  filterText_.clear();
  filter_.reset();
  indexNames_.clear();
  indexCols_.clear();
  // The installed filter and order work with column positions of the old fields, so they must go
  // before the fields change.
  setViewFilter(nullptr);
  setViewOrder(nullptr);
  defineFields(std::move(defs));
  viewSuspended_ = false;
  Touch();
}

void MemoryTable::Reset() {
  filterText_.clear();
  filter_.reset();
  indexNames_.clear();
  indexCols_.clear();
  viewSuspended_ = false;
  clear();
  Touch();
}

void MemoryTable::SetIndex(std::string_view indexFieldNames) {
  // Collected in locals because requireField throws on an unknown name, and the index in force
  // then stays. "City;Name" sorts by City and, among equal cities, by Name; an empty list removes
  // the order.
  std::vector<std::string> names;
  std::vector<std::size_t> cols;
  for (const std::string& n : Items(indexFieldNames, ";")) {
    cols.push_back(requireField(n));
    names.push_back(n);
  }
  indexNames_ = std::move(names);
  indexCols_ = std::move(cols);
  applyView();
}

void MemoryTable::SetFilter(std::string_view condition) {
  // A condition that does not parse throws here, before any member changes, so the previous filter
  // stays in force.
  Filter f = Filter::Parse(condition, [this](std::string_view n) { return fieldIndex(n); });
  filterText_ = std::string(condition);
  filter_ = f.empty() ? nullptr : std::make_shared<const Filter>(std::move(f));
  // A new condition also switches filtering on, even after SetFiltered(false).
  filtered_ = true;
  applyView();
}

// Switching off keeps the compiled condition, so switching on again brings the same filter back.
void MemoryTable::SetFiltered(bool on) {
  filtered_ = on;
  applyView();
}

// Turns the index, the filter and the suspension flag into the view functions of the dataset.
// Setting those members alone does not change which rows are seen or in what order.
void MemoryTable::applyView() {
  if (indexCols_.empty() || viewSuspended_) {
    setViewOrder(nullptr);
  } else {
    // The function holds its own copy of the columns, so a later change of indexCols_ cannot alter
    // an order already installed. A row too short for a column counts as null there.
    setViewOrder([cols = indexCols_](const Row& a, const Row& b) {
      for (std::size_t c : cols) {
        const int r = CompareCells(c < a.size() ? a[c] : CellValue(), c < b.size() ? b[c] : CellValue());
        if (r != 0) return r < 0;
      }
      return false;
    });
  }
  if (filtered_ && filter_ && !viewSuspended_) {
    // Shared ownership keeps the compiled filter alive for as long as the dataset holds this
    // function, even after filter_ is replaced.
    setViewFilter([f = filter_](const Row& r) { return f->Matches(r); });
  } else {
    setViewFilter(nullptr);
  }
  Touch();
}

// Scans the view from its first row and compares the cell text exactly, letter case included, in
// the first index column, or in field 0 without an index. A miss leaves the current record where
// it was.
bool MemoryTable::Locate(std::string_view key) {
  if (fieldCount() == 0) return false;
  const std::size_t col = indexCols_.empty() ? 0 : indexCols_.front();
  for (std::size_t i = 0; i < recordCount(); ++i) {
    const Row& r = rowAt(i);
    if (col < r.size() && r[col].asText() == key) {
      setRecNo(i + 1);
      Touch();
      return true;
    }
  }
  return false;
}

void MemoryTable::StoreText(std::string_view fieldName, std::string_view text) {
  const std::size_t col = requireField(fieldName);
  setValue(col, TextCell(fields()[col], text));
}

std::string MemoryTable::ReadText(std::string_view fieldName) const {
  const std::size_t col = requireField(fieldName);
  // The name is checked before this, so a wrong field name fails on an empty table too.
  if (empty()) return {};
  return value(col).asText();
}

void MemoryTable::AppendRows(std::vector<Row> rows) {
  // Filter and order are applied once at the end instead of after every row.
  viewSuspended_ = true;
  applyView();
  try {
    for (auto& r : rows) appendRow(std::move(r));
  } catch (...) {
    // Rows appended before the failure stay. Without this the table would go on ignoring its
    // filter and index.
    viewSuspended_ = false;
    applyView();
    throw;
  }
  viewSuspended_ = false;
  applyView();
}

void MemoryTable::DeleteView() {
  // Nothing is hidden, so all rows can go at once.
  if (recordCount() == storedCount()) {
    emptyRows();
    return;
  }
  if (!filter_) {  // hidden by a view filter set through the plain dataset interface
    first();
    while (!empty()) deleteCurrent();
    return;
  }
  // Only a filter hides rows: keep the others (in storage order) and rebuild from them, instead
  // of deleting record by record, which re-runs the filter over the table for every record.
  setViewOrder(nullptr);
  // The inverted condition makes the view show the rows to keep: with 10 rows stored and 3
  // matching, 7 are copied.
  setViewFilter([f = filter_](const Row& r) { return !f->Matches(r); });
  std::vector<Row> keep;
  keep.reserve(recordCount());
  for (std::size_t i = 0; i < recordCount(); ++i) keep.push_back(rowAt(i));
  emptyRows();
  // AppendRows ends in applyView, which puts the table's own filter and order back in place of the
  // inverted filter.
  AppendRows(std::move(keep));
}

// An empty view has no record to write to, so one is inserted; otherwise the current record is
// edited in place.
void MemoryTable::BeginEdit() {
  if (empty()) BeginInsert();
}

void MemoryTable::BeginInsert() {
  if (fieldCount() == 0) throw DatasetError(name() + ": Dataset has no fields");
  // The new row is empty and may not pass the filter; it stays visible until it is posted.
  viewSuspended_ = true;
  applyView();
  insertRow();
}

// Ends an insert or edit by bringing the view back. A new row that does not pass the filter
// disappears from view here but stays stored.
void MemoryTable::Post() {
  viewSuspended_ = false;
  applyView();
}

// Meant to follow a load: columns may have moved, so index names and filter text are resolved to
// positions again.
void MemoryTable::Reapply() {
  std::vector<std::string> names;
  std::vector<std::size_t> cols;
  for (const auto& n : indexNames_) {
    const int i = fieldIndex(n);
    // One missing field drops the whole index instead of sorting by what is left of it.
    if (i < 0) {
      names.clear();
      cols.clear();
      break;
    }
    names.push_back(n);
    cols.push_back(static_cast<std::size_t>(i));
  }
  indexNames_ = std::move(names);
  indexCols_ = std::move(cols);
  try {
    Filter f = Filter::Parse(filterText_, [this](std::string_view n) { return fieldIndex(n); });
    filter_ = f.empty() ? nullptr : std::make_shared<const Filter>(std::move(f));
  } catch (const FilterError&) {
    // A condition that no longer fits the fields is dropped, and the rows then show unfiltered.
    filterText_.clear();
    filter_.reset();
  }
  viewSuspended_ = false;
  applyView();
  first();
}

// --- MemoryTableList -------------------------------------------------------------------------------

MemoryTableList::MemoryTableList(logic::SessionState* session, DataModule* dataModule)
    : session_(session), dataModule_(dataModule) {}

MemoryTableList::~MemoryTableList() = default;

// Names match without regard to letter case. The returned pointer holds only until tables_ gains
// or loses an entry, since entries move then; the MemoryTable itself keeps its address under its
// unique_ptr.
MemoryTableList::Entry* MemoryTableList::find(std::string_view name) {
  for (auto& e : tables_)
    if (util::SameText(e.name, name)) return &e;
  if (!util::SameText(name, kSysMemoryTable)) return nullptr;
  // The built-in table always exists; it is made when first named, in first place.
  auto sys = std::make_unique<MemoryTable>(std::string(kSysMemoryTable));
  sys->SetFiltered(true);
  return &*tables_.insert(tables_.begin(), Entry{std::string(kSysMemoryTable), std::move(sys)});
}

std::vector<std::string> MemoryTableList::Names() const {
  std::vector<std::string> out;
  // A const method cannot make the built-in table as find does, so its name is listed first even
  // before the table exists.
  const bool sysMade = !tables_.empty() && tables_.front().name == kSysMemoryTable;
  if (!sysMade) out.emplace_back(kSysMemoryTable);
  for (const auto& e : tables_) out.push_back(e.name);
  return out;
}

// A new table is defined completely before it joins the list, so a failure leaves no half-made
// entry. A name already taken returns false with an empty error text, except for the built-in
// table, which is redefined.
bool MemoryTableList::CreateMemoryTable(std::string_view CDSName, std::string_view FL,
                                        std::string_view IndexName, std::string* error) {
  if (error) error->clear();
  const bool isSys = util::SameText(CDSName, kSysMemoryTable);
  Entry* e = find(CDSName);
  if (!isSys && e) return false;
  std::unique_ptr<MemoryTable> fresh;
  MemoryTable* t = nullptr;
  if (isSys) {
    // find has made the built-in table if needed, so e is not null. The same object is reused, and
    // pointers to it stay good.
    t = e->table.get();
    if (t->fieldCount() > 0) t->Reset();
  } else {
    if (CDSName.empty()) {
      if (error) *error = "a memory table needs a name";
      return false;
    }
    fresh = std::make_unique<MemoryTable>(std::string(CDSName));
    t = fresh.get();
  }
  try {
    const auto specs = ParseFieldSpecification(FL);
    if (specs.empty()) throw DatasetError(std::string(CDSName) + ": the field specification has no field");
    t->Define(specs);
    t->SetIndex(IndexName);
  } catch (const std::exception& ex) {
    if (error) *error = ex.what();
    // Define may have succeeded before SetIndex threw, so the built-in table is emptied again.
    if (isSys) t->Reset();
    return false;
  }
  if (fresh) tables_.push_back({std::string(CDSName), std::move(fresh)});
  return true;
}

// The list keeps ownership; the pointer ends with the table when SetMemoryTable deletes it.
MemoryTable* MemoryTableList::ReturnClientDataSet(std::string_view CDSName) {
  Entry* e = find(CDSName);
  return e ? e->table.get() : nullptr;
}

bool MemoryTableList::SetMemoryTable(std::string_view CDSName, std::string_view ExecString) {
  Entry* e = find(CDSName);
  if (!e) return false;
  // The command must be exactly "Delete"; anything else on an existing table returns true and
  // changes nothing.
  if (ExecString != "Delete") return true;
  if (util::SameText(e->name, kSysMemoryTable)) {
    // The built-in table cannot go; it loses fields, rows, index and filter instead.
    e->table->Reset();
    return true;
  }
  // The shared source and the grids must let go of the table before erase destroys it.
  if (dataSource_.dataSet == e->table.get()) {
    dataSource_.dataSet = nullptr;
    showAll(nullptr);
  }
  tables_.erase(tables_.begin() + (e - tables_.data()));
  return true;
}

void MemoryTableList::EmptyMemoryTable(std::string_view CDSName) {
  if (MemoryTable* t = ReturnClientDataSet(CDSName)) {
    t->emptyRows();
    t->Touch();
  }
}

bool MemoryTableList::LocalMemoryTable(std::string_view CDSName, std::string_view IndexFieldValue) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return false;
  const bool found = t->Locate(IndexFieldValue);
  // The session receives the result as share value 20; for an unknown table that value stays as it
  // was.
  if (session_) session_->SetShareValue(20, found ? "1" : "0");
  return found;
}

void MemoryTableList::EditMemoryTable_Raw(std::string_view CDSName, std::string_view FieldNameList,
                                          std::string_view ValueList) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return;
  // Asked before BeginEdit, which may add a record and so hide that the view was empty.
  const bool inserted = t->empty();
  t->BeginEdit();
  // A copy, because StoreText overwrites the current row and the catch block needs the old cells.
  const Row saved = t->currentRow();
  try {
    for (int n = 1;; ++n) {
      const std::string field = util::GetItem(FieldNameList, ",", n);
      if (field.empty()) break;
      // Names and values pair by position. A missing value reads as empty text, which sets a
      // number or date to null.
      t->StoreText(field, util::GetItem(ValueList, ",", n));
    }
  } catch (...) {
    // A failed edit is cancelled: the record keeps its old values (a record added for it goes).
    if (inserted) {
      t->deleteCurrent();
    } else {
      for (std::size_t c = 0; c < saved.size(); ++c) t->setValue(c, saved[c]);
    }
    t->Post();
    throw;
  }
  t->Post();
}

void MemoryTableList::EditMemoryTable_Col(std::string_view CDSName, std::string_view FieldName,
                                          std::string_view Value) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return;
  // A doubled comma stands for a comma inside a value: "1,,5,abc" becomes "1<c>5,abc", which
  // splits into "1,5" and "abc".
  const std::string values = util::ReplacedText(Value, ",,", "<c>");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int n = 1;; ++n) {
    std::string field = util::GetItem(FieldName, ",", n);
    if (field.empty()) break;
    t->requireField(field);  // a wrong name fails before any record changes
    pairs.emplace_back(std::move(field), util::ReplacedText(util::GetItem(values, ",", n), "<c>", ","));
  }
  // Every record of the view as it stands before the edit: a record that stops matching the
  // filter through the edit must not make the pass skip the record after it.
  const std::size_t count = t->recordCount();
  for (std::size_t i = 1; i <= count; ++i) {
    t->setRecNo(i);
    for (const auto& [f, v] : pairs) t->StoreText(f, v);
  }
  t->Post();
  if (!t->empty()) t->last();
}

void MemoryTableList::InsertMemoryTable(std::string_view CDSName, std::string_view FieldNameList,
                                        std::string_view ValueList) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return;
  // Suspends the view, so the normal and the failing path below both have to end in Post.
  t->BeginInsert();
  try {
    for (int n = 1;; ++n) {
      const std::string field = util::GetItem(FieldNameList, ",", n);
      if (field.empty()) break;
      t->StoreText(field, util::GetItem(ValueList, ",", n));
    }
  } catch (...) {
    // The half-filled record is cancelled, as the dataset does with an insert that fails.
    t->deleteCurrent();
    t->Post();
    throw;
  }
  t->Post();
}

// Type 0 deletes the current record and type 1 the records in view, leaving filtered-out ones
// stored; other values change nothing.
void MemoryTableList::DeleteMemoryTable(std::string_view CDSName, int DeleteType) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return;
  if (DeleteType == 0) {
    t->deleteCurrent();
  } else if (DeleteType == 1) {
    t->DeleteView();
  } else {
    return;
  }
  t->Touch();
}

void MemoryTableList::SelectMemoryTable(std::string_view CDSName, std::string_view Condition) {
  if (MemoryTable* t = ReturnClientDataSet(CDSName)) t->SetFilter(Condition);
}

std::string MemoryTableList::ReturnMemoryTable(std::string_view CDSName,
                                               std::string_view ReturnFieldList,
                                               std::string_view CH) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return {};
  const std::string list = std::string(ReturnFieldList) + ",";
  std::vector<std::size_t> cols;
  // Columns come out in table order, not list order: "B,A" on a table with fields A and B gives A,
  // then B.
  for (std::size_t i = 0; i < t->fieldCount(); ++i)
    if (ReturnFieldList == "*" || list.find(t->fields()[i].name + ",") != std::string::npos)
      cols.push_back(i);
  std::string out;
  for (std::size_t r = 0; r < t->recordCount(); ++r) {
    const Row& row = t->rowAt(r);
    bool firstValue = true;
    for (std::size_t c : cols) {
      if (!firstValue) out += CH;
      firstValue = false;
      out += row[c].asText();
    }
    out += "\r\n";
  }
  // The call leaves the last row current, so a caller's earlier position is lost.
  if (!t->empty()) t->last();
  return out;
}

std::string MemoryTableList::ReturnMemoryTableARecord(std::string_view CDSName,
                                                      std::string_view FieldNameList,
                                                      std::string_view CH) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return {};
  std::string out;
  for (const std::string& f : Items(FieldNameList)) {
    out += CH;
    out += t->ReadText(f);
  }
  // Each value was written with a separator before it, so the first one is cut off: "|1|2" becomes
  // "1|2". The min covers an empty field list with a non-empty CH, where substr would otherwise
  // throw.
  return out.substr(std::min(out.size(), CH.size()));
}

std::string MemoryTableList::ReturnMemoryTableFieldList(std::string_view CDSName,
                                                        std::string_view CH) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return {};
  std::string out;
  for (std::size_t i = 0; i < t->fieldCount(); ++i) {
    if (i) out += CH;
    out += t->fields()[i].name;
  }
  return out;
}

std::string MemoryTableList::ReturnMemoryTableAColSum(std::string_view CDSName,
                                                      std::string_view FieldName,
                                                      std::string_view XSWS) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return {};
  // A text that is not a number gives 2 decimals; FormatFixed then limits the count to 0 through
  // 18.
  const int decimals = util::StrToIntDef(XSWS, 2);
  const std::size_t col = t->requireField(FieldName);
  double sum = 0;
  // Adds up the view, so rows hidden by the filter do not count.
  for (std::size_t r = 0; r < t->recordCount(); ++r) sum += t->rowAt(r)[col].asFloat();
  if (!t->empty()) t->last();
  return FormatFixed(sum, decimals);
}

std::string MemoryTableList::MemoryTableToDataBaseTable(std::string_view CDSName,
                                                        const util::TextList& FieldList,
                                                        std::string_view DTableName,
                                                        std::string_view SField,
                                                        std::string_view DField,
                                                        std::string_view SCondition) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return {};
  // A condition given here replaces the table's filter and remains after the call.
  if (!SCondition.empty()) t->SetFilter(SCondition);
  // The destination list sets the number of pairs, empty pieces included, so that source, dest and
  // codes line up by position.
  const std::size_t pairs = PieceCount(DField, ',');
  std::vector<std::string> source, dest, codes;
  for (std::size_t k = 1; k <= pairs; ++k) {
    source.push_back(util::GetItem(SField, ",", static_cast<int>(k)));
    dest.push_back(util::GetItem(DField, ",", static_cast<int>(k)));
    codes.push_back(FieldList.value(util::Trim(dest.back())));
  }
  if (session_) session_->UserList.clear();
  // Stays empty when the view has no rows; otherwise it takes the reply to the latest statement.
  std::string result;
  // Sends one insert per visible row and stops at the first reply other than kReplyOk; this loop
  // does not take back the rows sent before.
  for (std::size_t r = 1; r <= t->recordCount(); ++r) {
    // ReadText reads the current record, so the cursor has to follow the loop.
    t->setRecNo(r);
    std::string values;
    for (std::size_t k = 0; k < pairs; ++k) {
      const std::string v = t->ReadText(source[k]);
      if (k) values += ",";
      // Code "0" marks a numeric column, whose value is written without quotes. A value that is
      // not a plain number, an empty one included, ends the call with an error text.
      if (codes[k] == "0") {
        if (!IsPlainNumber(v))
          return "value '" + v + "' of field " + source[k] + " is not a number for the numeric column " +
                 dest[k];
        values += v;
      } else {
        values += "'" + DoubleLoneQuotes(v) + "'";
      }
    }
    if (!dataModule_) throw DatasetError("the remote data service is not available");
    result = dataModule_->Get_ExecSqlStringNoReturn("Insert Into " + std::string(DTableName) + "(" +
                                                    std::string(DField) + ") Values (" + values + ")");
    if (result != kReplyOk) break;
  }
  if (!t->empty()) t->last();
  return result;
}

bool MemoryTableList::DataBaseTableToMemoryTable(std::string_view CDSName, std::string_view DField,
                                                 std::string_view STableName,
                                                 std::string_view SField,
                                                 std::string_view SCondition) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  if (!t) return false;
  if (!dataModule_) throw DatasetError("the remote data service is not available");
  std::string sql = "Select " + std::string(SField) + " From " + std::string(STableName);
  if (!SCondition.empty()) sql += " Where " + std::string(SCondition);
  Dataset source("MemoryTableSource");
  dataModule_->ClientDataSetGetData(source, sql);
  // Nothing came back (server unreachable, empty reply): the table keeps what it has.
  if (source.fieldCount() == 0) return false;

  // When the table has as many fields as SField has pieces, the fetched data replaces its content
  // and DField is not used. Otherwise columns are matched by position below.
  if (t->fieldCount() == PieceCount(SField, ',')) {
    t->load(source.save());
    t->Reapply();
    return true;
  }
  const std::vector<std::string> dest = Items(DField);
  std::vector<int> cols;
  // The first DField name takes the first fetched column and so on, up to the shorter list. An
  // unknown name throws before the table changes.
  for (std::size_t i = 0; i < dest.size() && i < source.fieldCount(); ++i)
    cols.push_back(static_cast<int>(t->requireField(dest[i])));
  std::vector<Row> rows;
  rows.reserve(source.recordCount());
  for (std::size_t r = 0; r < source.recordCount(); ++r) {
    const Row& src = source.rowAt(r);
    Row row(t->fieldCount());
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const auto c = static_cast<std::size_t>(cols[i]);
      // Going through text converts each value to the type of its destination field. This may
      // throw, so the old rows are removed only after all new ones are ready.
      row[c] = TextCell(t->fields()[c], src[i].asText());
    }
    rows.push_back(std::move(row));
  }
  t->emptyRows();
  t->AppendRows(std::move(rows));
  t->first();
  return true;
}

// --- grids -----------------------------------------------------------------------------------------

void MemoryTableList::BindGrid(int pageCount, std::string_view gridName, std::string_view CDSName) {
  MemoryTable* t = ReturnClientDataSet(CDSName);
  // An unknown name stores null here, and showAll then blanks the bound grids.
  dataSource_.dataSet = t;
  const bool bound = std::any_of(grids_.begin(), grids_.end(), [&](const GridBinding& g) {
    return g.pageCount == pageCount && util::SameText(g.name, gridName);
  });
  if (!bound) grids_.push_back({pageCount, std::string(gridName)});
  // Every bound grid shares the source, so all of them now show this table.
  showAll(t);
  if (t) t->ClearDirty();
}

void MemoryTableList::UnbindGrid(int pageCount, std::string_view gridName) {
  for (auto it = grids_.begin(); it != grids_.end(); ++it) {
    if (it->pageCount == pageCount && util::SameText(it->name, gridName)) {
      grids_.erase(it);
      break;
    }
  }
  if (resolver_)
    if (MemoryTableView* v = resolver_(pageCount, gridName)) v->ShowDataSet(nullptr);
}

void MemoryTableList::RefreshGrids(bool force) {
  auto* t = static_cast<MemoryTable*>(dataSource_.dataSet);
  // With controls disabled the dirty mark is left alone, so a later call still paints the change.
  if (!t || t->ControlsDisabled()) return;
  if (!force && !t->Dirty()) return;
  showAll(t);
  t->ClearDirty();
}

void MemoryTableList::showAll(const Dataset* ds) {
  for (auto it = grids_.begin(); it != grids_.end();) {
    MemoryTableView* v = resolver_ ? resolver_(it->pageCount, it->name) : nullptr;
    if (!v) {
      // A grid the resolver cannot supply loses its binding and must be bound again to be shown;
      // without a resolver this happens to all of them.
      it = grids_.erase(it);
      continue;
    }
    v->ShowDataSet(ds);
    ++it;
  }
}

// --- text helpers ----------------------------------------------------------------------------------

std::string DoubleLoneQuotes(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\'') {
      out += value[i];
    } else if (i + 1 < value.size() && value[i + 1] == '\'') {
      // A pair of quotes passes unchanged and i skips its second half: O'Neil becomes O''Neil, and
      // O''Neil stays as it is.
      out += "''";
      ++i;
    } else {
      out += "''";
    }
  }
  return out;
}

bool IsPlainNumber(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < v.size(); ++i) {
    if (v[i] >= '0' && v[i] <= '9') {
      digit = true;
    } else if (v[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed: "", "-" and "." fail, "5." and "-.5" pass. An exponent, as in
  // 1e5, has already failed above.
  return digit;
}

std::string FormatFixed(double value, int decimals) {
  // A negative count would become a huge number in the size_t casts below.
  decimals = std::clamp(decimals, 0, 18);
  if (!std::isfinite(value)) return value != value ? "NAN" : (value < 0 ? "-INF" : "INF");
  // Fifteen significant digits (what a double holds reliably), then rounded half away from zero
  // at the decimals asked for: 1.005 gives 1.01, as a user adding amounts expects.
  char sci[64];
  // Precision 14 puts one digit before the point and 14 after it: 1234.5 is written as
  // 1.23450000000000e+03.
  const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
  const std::size_t e = text.find('e');
  std::string mant;
  for (char c : text.substr(0, e))
    if (c != '.') mant += c;
  const int exp10 = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int intDigits = exp10 + 1;
  std::string intPart, frac;
  if (intDigits <= 0) {
    intPart = "0";
    // For 0.004 the exponent is -3 and intDigits is -2, so two zeros go before the mantissa and
    // frac starts with 004.
    frac = std::string(static_cast<std::size_t>(-intDigits), '0') + mant;
  } else if (static_cast<std::size_t>(intDigits) >= mant.size()) {
    // The mantissa has 15 digits; 1e20 needs 21, so 6 zeros are added.
    intPart = mant + std::string(static_cast<std::size_t>(intDigits) - mant.size(), '0');
  } else {
    intPart = mant.substr(0, static_cast<std::size_t>(intDigits));
    frac = mant.substr(static_cast<std::size_t>(intDigits));
  }
  // One digit beyond those asked for must exist, because the next line reads it to decide the
  // rounding.
  if (frac.size() < static_cast<std::size_t>(decimals) + 1) frac.resize(static_cast<std::size_t>(decimals) + 1, '0');
  const bool roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
  std::string digits = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
  if (roundUp) {
    // The carry runs back through nines: 9.996 at 2 decimals has the digits 999, which become 000
    // and gain a leading 1, giving 10.00.
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
  }
  // Counted from the right end, so a digit added by the carry falls into the integer part.
  const std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
  std::string out = digits.substr(0, intLen);
  if (decimals > 0) out += "." + digits.substr(intLen);
  // A negative total that rounds to zero is written without its sign.
  if (value < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace torvan::data
