#pragma once
// Memory tables: the named in-memory tables of one session (text fields, an optional index, a
// filter in the where-condition language, a cursor) and the session module's operations on them.
//
// MemoryTable is a Dataset, so other subsystems reach a table through ReturnClientDataSet and use
// the dataset's cursor and values directly. The operations here keep the table's index order and
// filter in force after every change; code that changes rows through the plain Dataset interface
// calls Post() afterwards.
//
// Errors of the dataset (a field that does not exist, a delete on an empty view, a value that is
// not a number in a column total, a filter that does not parse) raise DatasetError / FilterError;
// the command dispatcher reports them. Names not in the registry make the operations do nothing.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"
#include "data/memtable/filter.h"
#include "util/text_list.h"

namespace torvan::logic {
struct SessionState;
}

namespace torvan::data {

class DataModule;

inline constexpr std::string_view kSysMemoryTable = "SysMemoryTable";

// Defaults of a field entry.
inline constexpr int kDefaultFieldSize = 80;
inline constexpr int kDefaultDisplayWidth = 20;

// One entry of a field specification "name:size:visible:width:label".
struct MemoryFieldSpec {
  std::string name;
  int size = kDefaultFieldSize;
  bool visible = true;
  int displayWidth = kDefaultDisplayWidth;
  std::string label;  // empty: the field name
  bool operator==(const MemoryFieldSpec&) const = default;
};

// Entries of a field specification (items of the "," list until the first empty one).
std::vector<MemoryFieldSpec> ParseFieldSpecification(std::string_view spec);

class MemoryTable : public Dataset {
 public:
  explicit MemoryTable(std::string name) : Dataset(std::move(name)) {}

  // Replaces fields and rows by those the field list names; drops filter and index.
  void Define(const std::vector<MemoryFieldSpec>& fields);
  // Fields, rows, index and filter all gone (a table that was never defined).
  void Reset();

  // Index field names separated by ";" (empty: none). Raises DatasetError for a name that is not
  // a field; the old index then stays.
  void SetIndex(std::string_view indexFieldNames);
  const std::vector<std::string>& IndexFields() const { return indexNames_; }

  // Sets the filter text and switches filtering on. Raises FilterError (the old filter stays).
  void SetFilter(std::string_view condition);
  const std::string& FilterText() const { return filterText_; }
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);

  // Moves to the first record of the view whose first index field (the first field when there is
  // no index) holds exactly `key`; false (cursor unchanged) when there is none.
  bool Locate(std::string_view key);

  // Stores a text into a field of the current record, the way the dataset's text access does: cut
  // to the field's size for text fields, converted for numeric fields (empty text is null).
  void StoreText(std::string_view fieldName, std::string_view text);
  // Reads a field of the current record as text; empty text on an empty view.
  std::string ReadText(std::string_view fieldName) const;

  // Edit of the current record; on an empty view a new record is inserted first (the dataset's
  // edit of an empty view inserts).
  void BeginEdit();
  // New record before the current one; it is current until Post.
  void BeginInsert();
  // Deletes every record of the view.
  void DeleteView();
  // Appends rows (one value per field) at the end of the storage.
  void AppendRows(std::vector<Row> rows);
  // Re-applies order and filter with the current record kept when it is still visible.
  void Post();
  // Re-applies index and filter after the fields changed underneath (a load from a stream);
  // an index or filter that names fields the table no longer has is dropped.
  void Reapply();

  // Grid refresh control (DisableControls / EnableControls): nesting counter.
  void DisableControls() { ++disabled_; }
  void EnableControls() {
    if (disabled_ > 0) --disabled_;
    if (disabled_ == 0) dirty_ = true;
  }
  bool ControlsDisabled() const { return disabled_ > 0; }
  // Marks the table's rows as changed for the bound grids.
  void Touch() { dirty_ = true; }
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }

 private:
  std::string filterText_;
  bool filtered_ = false;
  std::shared_ptr<const Filter> filter_;
  std::vector<std::string> indexNames_;
  std::vector<std::size_t> indexCols_;
  int disabled_ = 0;
  bool dirty_ = true;
  bool viewSuspended_ = false;

  void applyView();
};

// What a grid bound to the memory tables' shared data source implements: show the rows and
// display properties of a dataset, or nothing (null).
class MemoryTableView {
 public:
  virtual ~MemoryTableView() = default;
  virtual void ShowDataSet(const Dataset* dataSet) = 0;
};

// Finds the view of a grid control by page number and design name (null: no such grid). Set by
// the layer that owns the controls; bindings are kept by name, so a grid that disappears is
// simply dropped at the next refresh.
using GridViewResolver = std::function<MemoryTableView*(int pageCount, std::string_view designName)>;

// MemoryTableList and the session-module operations on it.
class MemoryTableList {
 public:
  // session receives the share values (may be null); dataModule makes the database copies (may be
  // null: those operations then raise "not available").
  explicit MemoryTableList(logic::SessionState* session = nullptr, DataModule* dataModule = nullptr);
  ~MemoryTableList();
  MemoryTableList(const MemoryTableList&) = delete;
  MemoryTableList& operator=(const MemoryTableList&) = delete;

  void SetSession(logic::SessionState* s) { session_ = s; }
  void SetDataModule(DataModule* d) { dataModule_ = d; }
  void SetGridViewResolver(GridViewResolver r) { resolver_ = std::move(r); }

  // Registered names in registry order.
  std::vector<std::string> Names() const;

  // --- the session-module operations ------------------------------------------------------------
  // False for an existing name other than "SysMemoryTable" (nothing changes; error stays empty)
  // and for a failed creation (error says why; a new table is not kept).
  bool CreateMemoryTable(std::string_view CDSName, std::string_view FL, std::string_view IndexName,
                         std::string* error = nullptr);
  MemoryTable* ReturnClientDataSet(std::string_view CDSName);
  // "Delete" frees the table ("SysMemoryTable" is emptied of fields and rows instead and stays).
  bool SetMemoryTable(std::string_view CDSName, std::string_view ExecString);
  void EmptyMemoryTable(std::string_view CDSName);
  // Writes "1"/"0" to share value 20 when the table exists.
  bool LocalMemoryTable(std::string_view CDSName, std::string_view IndexFieldValue);
  void EditMemoryTable_Raw(std::string_view CDSName, std::string_view FieldNameList,
                           std::string_view ValueList);
  void EditMemoryTable_Col(std::string_view CDSName, std::string_view FieldName,
                           std::string_view Value);
  void InsertMemoryTable(std::string_view CDSName, std::string_view FieldNameList,
                         std::string_view ValueList);
  void DeleteMemoryTable(std::string_view CDSName, int DeleteType);
  void SelectMemoryTable(std::string_view CDSName, std::string_view Condition);
  std::string ReturnMemoryTable(std::string_view CDSName, std::string_view ReturnFieldList,
                                std::string_view CH);
  std::string ReturnMemoryTableARecord(std::string_view CDSName, std::string_view FieldNameList,
                                       std::string_view CH);
  std::string ReturnMemoryTableFieldList(std::string_view CDSName, std::string_view CH);
  std::string ReturnMemoryTableAColSum(std::string_view CDSName, std::string_view FieldName,
                                       std::string_view XSWS);
  // "OK", the first reply that is not "OK", an error text for a value bound for a numeric column
  // that is not a number, or empty text when the view has no record.
  std::string MemoryTableToDataBaseTable(std::string_view CDSName, const util::TextList& FieldList,
                                         std::string_view DTableName, std::string_view SField,
                                         std::string_view DField, std::string_view SCondition);
  // False when the table is missing or the query brought nothing back (the table is then left as
  // it was).
  bool DataBaseTableToMemoryTable(std::string_view CDSName, std::string_view DField,
                                  std::string_view STableName, std::string_view SField,
                                  std::string_view SCondition);

  // --- grids -------------------------------------------------------------------------------------
  // Points the shared data source at a table (null: none) and binds the grid to it; every grid
  // bound earlier now shows that table too.
  void BindGrid(int pageCount, std::string_view gridName, std::string_view CDSName);
  void UnbindGrid(int pageCount, std::string_view gridName);
  // Whether the resolver knows a grid of that name on that page.
  bool GridExists(int pageCount, std::string_view gridName) const {
    return resolver_ && resolver_(pageCount, gridName) != nullptr;
  }
  const DataSource& SharedDataSource() const { return dataSource_; }
  std::size_t BoundGridCount() const { return grids_.size(); }
  // Shows the shared data source's table in the bound grids when it changed and its refresh is not
  // suspended (the commands call this at their end; the session may call it at the end of a
  // request).
  void RefreshGrids(bool force = false);

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<MemoryTable> table;
  };
  struct GridBinding {
    int pageCount;
    std::string name;
  };
  std::vector<Entry> tables_;
  logic::SessionState* session_;
  DataModule* dataModule_;
  GridViewResolver resolver_;
  DataSource dataSource_{"MemoryTableDataSource", nullptr};
  std::vector<GridBinding> grids_;

  Entry* find(std::string_view name);
  void showAll(const Dataset* ds);
};

// Textual helpers of the copy to a database table.
// Doubles every lone single quote; a pair of adjacent quotes stays a pair.
std::string DoubleLoneQuotes(std::string_view value);
// Optional sign, digits, at most one decimal point, at least one digit.
bool IsPlainNumber(std::string_view value);
// Fixed-point text with `decimals` places, "." as the point, no thousands separators.
std::string FormatFixed(double value, int decimals);

}  // namespace torvan::data
