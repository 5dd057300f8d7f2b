/*
 * Builds the whole .xls file in memory and only then hands it to util::ReplaceFile. WriteXls runs
 * the chain: XlsWorkbookStream turns the cells into records, CompoundFile wraps those bytes in
 * sectors, and a failure in either returns before the path is touched. Numbers are appended low
 * byte first to std::string buffers, so a position is simply a buffer's size. Cell records are
 * gathered before the globals, because the globals come first in the stream and hold the shared
 * strings that the cells index.
 */
#include "data/transfer/xls_writer.h"

#include <cstdint>
#include <map>
#include <vector>

#include "util/codepage.h"
#include "util/new_file.h"

namespace torvan::transfer {

namespace {

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kMaxStringChars = 32767;
constexpr std::uint16_t kCellXf = 15;  // the first cell format after the 15 style formats

void U8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
void U16(std::string& out, unsigned v) {
  U8(out, v);
  U8(out, v >> 8);
}
void U32(std::string& out, std::uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

void Record(std::string& out, unsigned type, const std::string& data) {
  U16(out, type);
  U16(out, static_cast<unsigned>(data.size()));
  out += data;
}

std::string Bof(unsigned kind) {
  std::string d;
  U16(d, 0x0600);  // BIFF8
  U16(d, kind);
  U16(d, 0x0DBB);
  U16(d, 0x07CC);
  U32(d, 0);
  U32(d, 0x06);
  return d;
}

// A short name in 8-bit form (the sheet and font names are plain ASCII).
std::string ShortName(std::string_view name) {
  std::string d;
  U8(d, static_cast<unsigned>(name.size()));
  U8(d, 0);
  d += name;
  return d;
}

// The limit counts UTF-16 units. When unit 32,767 of a longer text opens a surrogate pair, the
// text is cut to 32,766 units instead.
std::u16string CellChars(const std::string& text) {
  std::u16string s = util::Utf8ToUtf16(text);
  if (s.size() > kMaxStringChars) {
    std::size_t n = kMaxStringChars;
    if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;  // no half of a surrogate pair
    s.resize(n);
  }
  return s;
}

// The shared-string table: SST and as many CONTINUE records as it needs. A string's header never
// splits; its characters may, and the continued part starts with its option byte again.
void SharedStrings(std::string& out, const std::vector<std::u16string>& strings, std::uint32_t total) {
  // Holds bare payloads; Record adds the headers at the end, once the split points are known.
  std::vector<std::string> records(1);
  U32(records[0], total);
  U32(records[0], static_cast<std::uint32_t>(strings.size()));
  for (const std::u16string& s : strings) {
    // Room for the 3-byte string header and one character. At 8,220 bytes a new record starts,
    // without a leading option byte because it opens with a whole string header.
    if (records.back().size() + 3 + 2 > kMaxRecordData) records.emplace_back();
    U16(records.back(), static_cast<unsigned>(s.size()));
    U8(records.back(), 0x01);  // UTF-16 characters
    std::size_t i = 0;
    while (i < s.size()) {
      // Counts whole 16-bit units only: with 8,217 bytes used, room is 3 and the last byte stays
      // unused.
      std::size_t room = (kMaxRecordData - records.back().size()) / 2;
      if (room == 0) {
        records.emplace_back();
        U8(records.back(), 0x01);
        room = (kMaxRecordData - 1) / 2;
      }
      for (std::size_t end = std::min(s.size(), i + room); i < end; ++i) U16(records.back(), s[i]);
    }
  }
  for (std::size_t r = 0; r < records.size(); ++r) Record(out, r == 0 ? 0x00FC : 0x003C, records[r]);
}

std::string Globals(const std::vector<std::u16string>& strings, std::uint32_t cells,
                    std::size_t& boundSheetOffset) {
  std::string g;
  Record(g, 0x0809, Bof(0x0005));
  std::string d;
  U16(d, 1200);  // texts are UTF-16
  Record(g, 0x0042, d);
  d.clear();
  for (unsigned v : {0u, 0u, 0x4000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) U16(d, v);
  Record(g, 0x003D, d);
  for (int i = 0; i < 5; ++i) {  // readers expect font 4 to be skipped, so there are five
    d.clear();
    for (unsigned v : {200u, 0u, 0x7FFFu, 400u, 0u}) U16(d, v);
    U32(d, 0);
    d += ShortName("Arial");
    Record(g, 0x0031, d);
  }
  for (int i = 0; i < 16; ++i) {
    d.clear();
    U16(d, 0);
    U16(d, 0);
    U16(d, i < 15 ? 0xFFF5 : 0x0001);  // style formats, then the one cell format
    U8(d, 0x20);
    U8(d, 0);
    U8(d, 0);
    U8(d, i < 15 ? 0xF4 : 0x00);
    U32(d, 0);
    U32(d, 0);
    U16(d, 0x20C0);
    Record(g, 0x00E0, d);
  }
  d.clear();
  U16(d, 0x8000);
  U8(d, 0);
  U8(d, 0xFF);
  Record(g, 0x0293, d);
  d.clear();
  // The record is not in g yet: its own type and size take 4 bytes, and the position is the first
  // field after them.
  boundSheetOffset = g.size() + 4;
  U32(d, 0);  // the sheet's position, patched once it is known
  U8(d, 0);
  U8(d, 0);
  d += ShortName("Sheet1");
  Record(g, 0x0085, d);
  SharedStrings(g, strings, cells);
  Record(g, 0x000A, {});
  return g;
}

}  // namespace

util::Result<std::string> XlsWorkbookStream(const Sheet& sheet) {
  using R = util::Result<std::string>;
  // Both are -1 for an empty sheet, so the loops do not run and the + 1 below records 0 rows and 0
  // columns.
  const int lastRow = sheet.LastRow(), lastCol = sheet.LastCol();
  if (lastRow >= kXlsMaxRows || lastCol >= kXlsMaxCols) {
    return R::failure("超出 97-2003 格式的行列上限 (65536 行, 256 列)");
  }
  std::vector<std::u16string> strings;
  std::map<std::string, std::uint32_t> index;
  std::string cells;
  std::uint32_t count = 0;
  for (int row = 0; row <= lastRow; ++row) {
    for (int col = 0; col <= lastCol; ++col) {
      const std::string text = sheet.Cell(col, row);
      if (text.empty()) continue;
      // Equal texts share one string: "a", "b", "a" get the indexes 0, 1, 0, with two strings
      // stored and a count of three.
      auto [it, added] = index.try_emplace(text, static_cast<std::uint32_t>(strings.size()));
      if (added) strings.push_back(CellChars(text));
      std::string d;
      U16(d, static_cast<unsigned>(row));
      U16(d, static_cast<unsigned>(col));
      U16(d, kCellXf);
      U32(d, it->second);
      Record(cells, 0x00FD, d);
      ++count;
    }
  }
  std::size_t patch = 0;
  std::string stream = Globals(strings, count, patch);
  // The sheet's records start where the globals end. The position overwrites the 4 reserved bytes
  // in place, so nothing may be inserted before the sheet after this.
  const auto sheetAt = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) stream[patch + i] = static_cast<char>((sheetAt >> (8 * i)) & 0xFF);

  Record(stream, 0x0809, Bof(0x0010));
  std::string d;
  U32(d, 0);
  U32(d, static_cast<std::uint32_t>(lastRow + 1));
  U16(d, 0);
  U16(d, static_cast<unsigned>(lastCol + 1));
  U16(d, 0);
  Record(stream, 0x0200, d);
  d.clear();
  for (unsigned v : {0x06B6u, 0u, 0u, 0x40u, 0u, 0u, 0u}) U16(d, v);
  U32(d, 0);
  Record(stream, 0x023E, d);
  stream += cells;
  Record(stream, 0x000A, {});
  return stream;
}

// Layout: a 512-byte header, the data from sector 0, one directory sector, then the FAT. Sector
// numbers do not count the header, so sector n starts at byte (n + 1) * 512.
util::Result<std::string> CompoundFile(std::string workbook) {
  using R = util::Result<std::string>;
  constexpr std::size_t kSector = 512;
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
  // Taken before padding, because the directory records the real length: 5,000 bytes fill 10
  // sectors but are listed as 5,000. Only shorter streams are listed as 4,096.
  const std::size_t size = workbook.size();
  // Streams below 4,096 bytes would live in the mini stream; padding keeps one layout.
  if (workbook.size() < 4096) workbook.resize(4096, '\0');
  workbook.resize((workbook.size() + kSector - 1) / kSector * kSector, '\0');
  const std::size_t dataSectors = workbook.size() / kSector;
  // The FAT has an entry for every sector, its own included, and 128 entries fit in one sector.
  // 126 data sectors need 126 + 1 + 1 = 128 entries and one FAT sector; 127 need two.
  std::size_t fatSectors = 1;
  while (fatSectors * (kSector / 4) < dataSectors + 1 + fatSectors) ++fatSectors;
  // The header lists at most 109 FAT sectors, which leaves 13,842 data sectors, about 7 MB.
  if (fatSectors > 109) return R::failure("the workbook is too large for the 97-2003 format");
  const std::size_t dirSector = dataSectors;
  const std::size_t firstFat = dataSectors + 1;

  std::string header;
  header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  for (unsigned v : {0x003Eu, 0x0003u, 0xFFFEu, 9u, 6u}) U16(header, v);
  header.append(6, '\0');
  U32(header, 0);  // directory sectors (0 in version 3)
  U32(header, static_cast<std::uint32_t>(fatSectors));
  U32(header, static_cast<std::uint32_t>(dirSector));
  U32(header, 0);
  U32(header, 4096);
  U32(header, kEnd);  // no mini FAT
  U32(header, 0);
  U32(header, kEnd);  // no DIFAT sectors
  U32(header, 0);
  for (std::size_t i = 0; i < 109; ++i) {
    U32(header, i < fatSectors ? static_cast<std::uint32_t>(firstFat + i) : kFree);
  }

  std::string dir;
  // Appends exactly 128 bytes, so four entries fill the directory sector. The name length is in
  // bytes with the closing zero: "Workbook" gives 18.
  auto entry = [&dir](std::u16string_view name, unsigned type, std::uint32_t child,
                      std::uint32_t start, std::uint32_t bytes) {
    std::string e;
    for (char16_t c : name) U16(e, c);
    e.resize(64, '\0');
    U16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    U8(e, type);
    U8(e, 1);  // black
    U32(e, 0xFFFFFFFF);
    U32(e, 0xFFFFFFFF);
    U32(e, child);
    e.append(16 + 4 + 16, '\0');  // class, state bits, times
    U32(e, start);
    U32(e, bytes);
    U32(e, 0);
    dir += e;
  };
  entry(u"Root Entry", 5, 1, kEnd, 0);
  entry(u"Workbook", 2, 0xFFFFFFFF, 0, static_cast<std::uint32_t>(std::max<std::size_t>(size, 4096)));
  entry(u"", 0, 0xFFFFFFFF, 0, 0);
  entry(u"", 0, 0xFFFFFFFF, 0, 0);

  std::string fat;
  for (std::size_t i = 0; i < dataSectors; ++i) {
    U32(fat, i + 1 < dataSectors ? static_cast<std::uint32_t>(i + 1) : kEnd);
  }
  U32(fat, kEnd);  // the directory
  for (std::size_t i = 0; i < fatSectors; ++i) U32(fat, kFatSect);
  // Filling with 0xFF makes the unused entries equal kFree.
  fat.resize(fatSectors * kSector, '\xFF');
  return header + workbook + dir + fat;
}

util::Status WriteXls(const Sheet& sheet, const std::filesystem::path& path) {
  auto stream = XlsWorkbookStream(sheet);
  if (!stream) return util::Status::failure(stream.error());
  auto file = CompoundFile(std::move(*stream));
  if (!file) return util::Status::failure(file.error());
  return util::ReplaceFile(path, *file);
}

}  // namespace torvan::transfer
