#pragma once
// The in-memory dataset: typed fields, rows and a cursor over an ordered view of the rows. It is
// what "ReturnDataSet" replies load into, and the base that memory tables and grids build on:
// the view (which rows, in which order) is separate from the row storage, so an index or a filter
// only re-points the view while edits go to the stored rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace torvan::data {

enum class FieldType : std::uint8_t { Text = 1, Integer = 2, Float = 3, DateTime = 4, Blob = 5 };

std::string_view FieldTypeName(FieldType t);

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int size = 0;  // characters for text fields; 0 = unbounded
  // Display properties used by grids.
  bool visible = true;
  int displayWidth = 0;  // characters; 0 = the grid's default
  std::string displayLabel;  // empty = the field name

  bool operator==(const FieldDef&) const = default;
};

// One cell. Date-times are held in their text form "yyyy-MM-dd HH:mm:ss[.zzz]".
class CellValue {
 public:
  struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
  };

  CellValue() = default;
  static CellValue text(std::string s) { return CellValue(Storage(std::move(s))); }
  static CellValue integer(std::int64_t v) { return CellValue(Storage(v)); }
  static CellValue real(double v) { return CellValue(Storage(v)); }
  static CellValue blob(std::string bytes) { return CellValue(Storage(Bytes{std::move(bytes)})); }

  bool isNull() const { return v_.index() == 0; }
  bool isText() const { return v_.index() == 1; }
  bool isInteger() const { return v_.index() == 2; }
  bool isReal() const { return v_.index() == 3; }
  bool isBlob() const { return v_.index() == 4; }

  // Null reads as empty text; numbers in their shortest decimal form; blobs as their bytes.
  std::string asText() const;
  // Numbers as they are, texts parsed as decimal numbers; anything else raises DatasetError.
  double asFloat() const;
  // Integers as they are, reals truncated, texts parsed; anything else raises DatasetError.
  std::int64_t asInteger() const;
  const std::string& blobBytes() const;

  bool operator==(const CellValue&) const = default;

 private:
  using Storage = std::variant<std::monostate, std::string, std::int64_t, double, Bytes>;
  explicit CellValue(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

using Row = std::vector<CellValue>;

class DatasetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Dataset {
 public:
  Dataset() = default;
  explicit Dataset(std::string name) : name_(std::move(name)) {}
  virtual ~Dataset() = default;
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // --- fields ---
  // Replaces the field definitions and drops every row.
  void defineFields(std::vector<FieldDef> fields);
  // Drops fields and rows.
  void clear();
  const std::vector<FieldDef>& fields() const { return fields_; }
  std::vector<FieldDef>& fieldDefs() { return fields_; }  // display properties only
  std::size_t fieldCount() const { return fields_.size(); }
  // Position of a field (letter case ignored), or -1.
  int fieldIndex(std::string_view name) const;
  // Position of a field; raises DatasetError naming the field when there is none.
  std::size_t requireField(std::string_view name) const;

  // --- rows of the view ---
  std::size_t recordCount() const { return view_.size(); }
  std::size_t storedCount() const { return rows_.size(); }
  bool empty() const { return view_.empty(); }

  // --- cursor ---
  void first();
  void last();
  void next();   // past the last record sets eof
  void prior();  // before the first record sets bof
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // Record number of the current record counted from 1; 0 on an empty view.
  std::size_t recNo() const { return view_.empty() ? 0 : cursor_ + 1; }
  // Moves to record n (from 1); out-of-range numbers clamp to the first or last record.
  void setRecNo(std::size_t n);

  // --- values of the current record ---
  const CellValue& value(std::size_t field) const;
  const CellValue& value(std::string_view fieldName) const;
  std::string text(std::string_view fieldName) const { return value(fieldName).asText(); }
  void setValue(std::size_t field, CellValue v);
  void setValue(std::string_view fieldName, CellValue v);
  const Row& currentRow() const;

  // --- edits ---
  // Appends a row at the end of the storage; the view is rebuilt and the cursor moves to it.
  void appendRow(Row row);
  // Inserts an empty row before the current one and makes it current.
  void insertRow();
  // Deletes the current record; the cursor stays at the same record number (or the new last).
  void deleteCurrent();
  // Removes every row, keeping the fields.
  void emptyRows();

  // --- view ---
  // Rows outside the predicate are hidden; order sorts the visible rows (stable). Either may be
  // empty. Memory tables use these for their filter and index.
  using RowPredicate = std::function<bool(const Row&)>;
  using RowOrder = std::function<bool(const Row&, const Row&)>;
  void setViewFilter(RowPredicate p);
  void setViewOrder(RowOrder o);
  // Rows of the view in order (for grids and exports).
  const Row& rowAt(std::size_t viewIndex) const;

  // --- serialised form ("ReturnDataSet" replies) ---
  // Replaces fields and rows by the stream's and drops the view filter and order; the cursor goes
  // to the first record. A stream that does not decode raises DatasetError and leaves the
  // dataset as it was.
  void load(std::string_view stream);
  // Writes the fields and the rows of the view, in view order.
  std::string save() const;

 protected:
  // Rebuilds the view after a change of rows, filter or order; keeps the cursor on `keep` when
  // that row is still visible.
  void rebuildView(const Row* keep);

 private:
  std::string name_;
  std::vector<FieldDef> fields_;
  std::vector<std::unique_ptr<Row>> rows_;
  std::vector<Row*> view_;
  std::size_t cursor_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  RowPredicate filter_;
  RowOrder order_;

  Row& current();
  void requireCurrent() const;
};

// A data source as grids see it: a named binding to a dataset (or to none).
struct DataSource {
  std::string name;
  Dataset* dataSet = nullptr;
};

}  // namespace torvan::data
