/*
 * Holds a table in memory as separately allocated rows plus a list of pointers to the visible
 * ones, and moves a cursor over that list. Changes to the set of rows, the filter or the order end
 * in rebuildView, which recomputes the list and places the cursor; an edit of a single cell writes
 * straight to the stored row. Reads and edits of the current record go through the cursor and need
 * a non-empty view. save writes the fields and the visible rows as a byte stream, and load decodes
 * such a stream into locals before it replaces anything.
 */
#include "data/dataset.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_set>

#include "data/wire.h"
#include "util/text.h"

namespace torvan::data {

std::string_view FieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::Text: return "text";
    case FieldType::Integer: return "integer";
    case FieldType::Float: return "float";
    case FieldType::DateTime: return "datetime";
    case FieldType::Blob: return "blob";
  }
  return "?";
}

std::string CellValue::asText() const {
  // The case numbers are positions in Storage's type list, so reordering that variant means
  // changing them here and in the is...() tests.
  switch (v_.index()) {
    case 1: return std::get<std::string>(v_);
    case 2: return std::to_string(std::get<std::int64_t>(v_));
    case 3: {
      char buf[64];
      // Without a format argument to_chars writes the shortest text that reads back as the same
      // double, so 0.1 gives "0.1". That takes far fewer than 64 characters.
      auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
      return std::string(buf, r.ptr);
    }
    case 4: return std::get<Bytes>(v_).data;
    default: return {};
  }
}

double CellValue::asFloat() const {
  // Exact up to 2^53 in magnitude; larger integers may be rounded.
  if (isInteger()) return static_cast<double>(std::get<std::int64_t>(v_));
  if (isReal()) return std::get<double>(v_);
  if (isText()) {
    if (auto d = util::TryStrToFloat(std::get<std::string>(v_))) return *d;
    throw DatasetError("'" + std::get<std::string>(v_) + "' is not a valid floating point value");
  }
  throw DatasetError("the value is not a number");
}

std::int64_t CellValue::asInteger() const {
  if (isInteger()) return std::get<std::int64_t>(v_);
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (isReal()) return static_cast<std::int64_t>(std::get<double>(v_));
  if (isText()) {
    if (auto i = util::TryStrToInt(std::get<std::string>(v_))) return *i;
    throw DatasetError("'" + std::get<std::string>(v_) + "' is not a valid integer value");
  }
  throw DatasetError("the value is not a number");
}

const std::string& CellValue::blobBytes() const {
  if (isBlob()) return std::get<Bytes>(v_).data;
  if (isText()) return std::get<std::string>(v_);
  // The result is a reference, so nulls and numbers need an object that outlives the call; one
  // shared empty string serves them.
  static const std::string kEmpty;
  return kEmpty;
}

void Dataset::defineFields(std::vector<FieldDef> fields) {
  // Names are compared in lower case because fieldIndex ignores letter case: of "Id" and "ID" it
  // would only ever find the first. The checks run before any member changes, so a throw leaves
  // fields and rows as they were.
  std::unordered_set<std::string> seen;
  for (const auto& f : fields) {
    if (f.name.empty()) throw DatasetError("a field needs a name");
    if (!seen.insert(util::LowerCase(f.name)).second)
      throw DatasetError("duplicate field name " + f.name);
  }
  fields_ = std::move(fields);
  // The old rows were laid out for the old fields. Filter and order stay set, unlike in clear(),
  // and apply to rows added later.
  rows_.clear();
  rebuildView(nullptr);
}

void Dataset::clear() {
  fields_.clear();
  rows_.clear();
  filter_ = nullptr;
  order_ = nullptr;
  rebuildView(nullptr);
}

int Dataset::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (util::SameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::size_t Dataset::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) throw DatasetError(name_ + ": Field '" + std::string(name) + "' not found");
  return static_cast<std::size_t>(i);
}

void Dataset::first() {
  cursor_ = 0;
  bof_ = true;
  eof_ = view_.empty();
}

void Dataset::last() {
  cursor_ = view_.empty() ? 0 : view_.size() - 1;
  // eof is set although the cursor rests on a real record, so value() still works while a loop
  // running until eof stops at once.
  eof_ = true;
  bof_ = view_.empty();
}

void Dataset::next() {
  // Adding 1 to the cursor keeps the test right for an empty view, where size() - 1 would wrap
  // around. On the last record the cursor stays put and only eof changes, so that record remains
  // readable.
  if (cursor_ + 1 < view_.size()) {
    ++cursor_;
    bof_ = false;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void Dataset::prior() {
  if (cursor_ > 0 && !view_.empty()) {
    --cursor_;
    eof_ = false;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void Dataset::setRecNo(std::size_t n) {
  // std::clamp needs a lower bound no greater than the upper one, which 1 and a size of 0 would
  // break.
  if (view_.empty()) return;
  // With 5 records, n = 0 gives cursor 0, n = 3 gives 2 and n = 99 gives 4.
  cursor_ = std::clamp<std::size_t>(n, 1, view_.size()) - 1;
  bof_ = eof_ = false;
}

void Dataset::requireCurrent() const {
  // A non-empty view is enough to make view_[cursor_] valid, because rebuildView and the cursor
  // moves keep cursor_ below view_.size().
  if (view_.empty()) throw DatasetError(name_ + ": Cannot perform this operation on an empty dataset");
}

Row& Dataset::current() {
  requireCurrent();
  return *view_[cursor_];
}

const Row& Dataset::currentRow() const {
  requireCurrent();
  return *view_[cursor_];
}

const CellValue& Dataset::value(std::size_t field) const {
  const Row& r = currentRow();
  if (field >= r.size()) throw DatasetError(name_ + ": field index out of range");
  return r[field];
}

const CellValue& Dataset::value(std::string_view fieldName) const {
  return value(requireField(fieldName));
}

void Dataset::setValue(std::size_t field, CellValue v) {
  Row& r = current();
  if (field >= r.size()) throw DatasetError(name_ + ": field index out of range");
  // The view is not rebuilt here, so a row whose new value no longer fits the filter or order
  // keeps its place until the next rebuild.
  r[field] = std::move(v);
}

void Dataset::setValue(std::string_view fieldName, CellValue v) {
  setValue(requireField(fieldName), std::move(v));
}

void Dataset::appendRow(Row row) {
  if (row.size() != fields_.size())
    throw DatasetError(name_ + ": a row of " + std::to_string(row.size()) + " values for " +
                       std::to_string(fields_.size()) + " fields");
  // Each row has its own allocation so that its address survives growth of rows_; view_ stores
  // those addresses.
  rows_.push_back(std::make_unique<Row>(std::move(row)));
  // When the filter hides the new row, rebuildView does not find it and puts the cursor on the
  // first visible record.
  rebuildView(rows_.back().get());
}

void Dataset::insertRow() {
  if (fields_.empty()) throw DatasetError(name_ + ": Dataset has no fields");
  auto row = std::make_unique<Row>(fields_.size());
  Row* raw = row.get();
  auto pos = rows_.end();
  // The current row is searched by address because its view position and storage position can
  // differ under a filter or order. With an empty view the new row goes to the end of the storage.
  if (!view_.empty()) {
    Row* cur = view_[cursor_];
    pos = std::find_if(rows_.begin(), rows_.end(), [cur](const auto& p) { return p.get() == cur; });
  }
  rows_.insert(pos, std::move(row));
  rebuildView(raw);
}

void Dataset::deleteCurrent() {
  requireCurrent();
  Row* cur = view_[cursor_];
  // Saved because rebuildView resets the cursor to 0.
  std::size_t keepAt = cursor_;
  // From here until rebuildView has cleared it, view_ holds a pointer to a freed row.
  std::erase_if(rows_, [cur](const auto& p) { return p.get() == cur; });
  rebuildView(nullptr);
  if (!view_.empty()) {
    // Deleting record 3 of 3 has keepAt 2 and two rows left, so the cursor becomes 1, the new last
    // record.
    cursor_ = std::min(keepAt, view_.size() - 1);
    eof_ = bof_ = false;
  }
}

void Dataset::emptyRows() {
  rows_.clear();
  rebuildView(nullptr);
}

void Dataset::setViewFilter(RowPredicate p) {
  Row* keep = view_.empty() ? nullptr : view_[cursor_];
  filter_ = std::move(p);
  rebuildView(keep);
}

void Dataset::setViewOrder(RowOrder o) {
  Row* keep = view_.empty() ? nullptr : view_[cursor_];
  order_ = std::move(o);
  rebuildView(keep);
}

const Row& Dataset::rowAt(std::size_t viewIndex) const {
  if (viewIndex >= view_.size()) throw DatasetError(name_ + ": record index out of range");
  return *view_[viewIndex];
}

void Dataset::rebuildView(const Row* keep) {
  // keep is only compared with the view's pointers and never dereferenced. A null or hidden keep
  // leaves the cursor on the first record.
  view_.clear();
  view_.reserve(rows_.size());
  for (auto& r : rows_)
    if (!filter_ || filter_(*r)) view_.push_back(r.get());
  if (order_)
    std::stable_sort(view_.begin(), view_.end(),
                     [this](const Row* a, const Row* b) { return order_(*a, *b); });
  cursor_ = 0;
  if (keep) {
    auto it = std::find(view_.begin(), view_.end(), keep);
    if (it != view_.end()) cursor_ = static_cast<std::size_t>(it - view_.begin());
  }
  bof_ = cursor_ == 0;
  eof_ = view_.empty();
}

// Stream layout: "TVDS", version, field count, fields (name, type, size), row count, cells.
namespace {
constexpr std::string_view kMagic = "TVDS";
constexpr std::uint8_t kStreamVersion = 1;
enum CellTag : std::uint8_t { kNull = 0, kText = 1, kInt = 2, kReal = 3, kBlob = 4 };
}  // namespace

std::string Dataset::save() const {
  std::string out(kMagic);
  wire::putU8(out, kStreamVersion);
  wire::putU32(out, static_cast<std::uint32_t>(fields_.size()));
  // Only name, type and size are written; visibility, display width and label have their defaults
  // after load.
  for (const auto& f : fields_) {
    wire::putU16(out, static_cast<std::uint16_t>(std::min<std::size_t>(f.name.size(), 0xFFFF)));
    out.append(f.name, 0, std::min<std::size_t>(f.name.size(), 0xFFFF));
    wire::putU8(out, static_cast<std::uint8_t>(f.type));
    wire::putU32(out, static_cast<std::uint32_t>(std::max(f.size, 0)));
  }
  wire::putU32(out, static_cast<std::uint32_t>(view_.size()));
  for (const Row* r : view_) {
    for (const auto& c : *r) {
      if (c.isNull()) {
        wire::putU8(out, kNull);
      } else if (c.isInteger()) {
        wire::putU8(out, kInt);
        // The bit pattern goes out unchanged, so negative numbers survive the unsigned form and
        // load's cast restores them.
        wire::putU64(out, static_cast<std::uint64_t>(c.asInteger()));
      } else if (c.isReal()) {
        wire::putU8(out, kReal);
        wire::putU64(out, std::bit_cast<std::uint64_t>(c.asFloat()));
      } else {
        const std::string& b = c.blobBytes();
        wire::putU8(out, c.isBlob() ? kBlob : kText);
        wire::putU32(out, static_cast<std::uint32_t>(b.size()));
        out += b;
      }
    }
  }
  return out;
}

void Dataset::load(std::string_view stream) {
  std::vector<FieldDef> fields;
  std::vector<std::unique_ptr<Row>> rows;
  try {
    wire::Reader r(stream);
    if (r.bytes(kMagic.size()) != kMagic) throw DatasetError("not a dataset stream");
    auto version = r.u8();
    if (version != kStreamVersion)
      throw DatasetError("dataset stream version " + std::to_string(version) + " is not supported");
    std::uint32_t nf = r.u32();
    // Each field takes at least 7 bytes; this bounds the allocation by the stream's own size.
    if (nf > r.remaining() / 7) throw DatasetError("dataset stream: field count too large");
    std::unordered_set<std::string> seen;
    for (std::uint32_t i = 0; i < nf; ++i) {
      FieldDef f;
      f.name = std::string(r.bytes(r.u16()));
      auto t = r.u8();
      // The range matches the enumerators of FieldType, so the cast below cannot yield a value
      // outside them.
      if (t < 1 || t > 5) throw DatasetError("dataset stream: unknown field type " + std::to_string(t));
      f.type = static_cast<FieldType>(t);
      f.size = static_cast<int>(std::min<std::uint32_t>(r.u32(), 0x7FFFFFFF));
      if (f.name.empty() || !seen.insert(util::LowerCase(f.name)).second)
        throw DatasetError("dataset stream: empty or duplicate field name");
      fields.push_back(std::move(f));
    }
    std::uint32_t nr = r.u32();
    if (nf == 0 && nr != 0) throw DatasetError("dataset stream: rows without fields");
    // A cell takes at least its tag byte, so a row takes at least nf bytes: with 3 fields and 10
    // bytes left, at most 3 rows pass. Dividing avoids the overflow that nr * nf could have, and
    // testing nf first avoids dividing by zero.
    if (nf && nr > r.remaining() / nf) throw DatasetError("dataset stream: row count too large");
    rows.reserve(nr);
    for (std::uint32_t i = 0; i < nr; ++i) {
      auto row = std::make_unique<Row>();
      row->reserve(nf);
      for (std::uint32_t j = 0; j < nf; ++j) {
        switch (r.u8()) {
          case kNull: row->emplace_back(); break;
          case kText: row->push_back(CellValue::text(std::string(r.bytes(r.u32())))); break;
          case kBlob: row->push_back(CellValue::blob(std::string(r.bytes(r.u32())))); break;
          case kInt: row->push_back(CellValue::integer(static_cast<std::int64_t>(r.u64()))); break;
          case kReal: row->push_back(CellValue::real(std::bit_cast<double>(r.u64()))); break;
          default: throw DatasetError("dataset stream: unknown cell type");
        }
      }
      rows.push_back(std::move(row));
    }
    if (!r.atEnd()) throw DatasetError("dataset stream: bytes left over after the last row");
  } catch (const wire::ProtocolError&) {
    throw DatasetError("dataset stream is truncated");
  }
  // Decoding is complete at this point; a throw above leaves the members untouched.
  fields_ = std::move(fields);
  rows_ = std::move(rows);
  // A filter or order reads cells by position, which need not mean the same column in the new
  // fields.
  filter_ = nullptr;
  order_ = nullptr;
  rebuildView(nullptr);
  first();
}

}  // namespace torvan::data
