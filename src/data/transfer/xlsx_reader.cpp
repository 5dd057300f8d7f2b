/*
 * Turns the first worksheet of a zipped XML package into a Sheet. ReadXlsx loads the shared
 * strings first, because cells refer to them by index, then finds the sheet's part through
 * FirstSheetPart and walks its rows and cells. ReadPart is the one way bytes leave the archive, so
 * the size limit holds for every part. A damaged part or a bad cell reference fails the whole
 * read, while a sheet that cannot be located through the workbook falls back to the usual path.
 */
#include "data/transfer/xlsx_reader.h"

#include <zip.h>

#include <cctype>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace torvan::transfer {

namespace {

struct ZipCloser {
  // Discarding closes the archive without writing anything back, on every return path of ReadXlsx.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// The bytes of a part, or nullopt when the package has none of that name.
util::Result<std::string> ReadPart(zip_t* z, const std::string& name, bool required) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    // An optional part that is missing gives an empty string, not a failure, so callers test for
    // empty() as well.
    if (!required) return std::string();
    return util::Result<std::string>::failure("the workbook has no part " + name);
  }
  // Checked on the declared size, before the buffer of that size is allocated.
  if (st.size > kMaxWorkbookPart) {
    return util::Result<std::string>::failure("the workbook part " + name + " is too large");
  }
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (f == nullptr) return util::Result<std::string>::failure("cannot open the part " + name);
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_fread(f, bytes.data(), bytes.size());
  zip_fclose(f);
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    return util::Result<std::string>::failure("cannot read the part " + name);
  }
  return bytes;
}

// The tree lives in the caller's doc, which must outlive the returned pointer.
util::Result<pugi::xml_document*> Parse(pugi::xml_document& doc, const std::string& bytes,
                                        const std::string& name) {
  if (!doc.load_buffer(bytes.data(), bytes.size())) {
    return util::Result<pugi::xml_document*>::failure("the workbook part " + name +
                                                      " is not well-formed");
  }
  return &doc;
}

// The format writes characters XML cannot hold as "_x" + four hex digits + "_".
std::string Unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "_x000D_" becomes a carriage return, and i += 6 plus the loop's own step passes all 7
    // characters. The output is not scanned again, so "_x005F_x000D_" yields the literal text
    // "_x000D_".
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      unsigned v = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6 && hex; ++k) {
        const char c = s[k];
        hex = std::isxdigit(static_cast<unsigned char>(c)) != 0;
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      // Only ASCII codes are replaced, since each is a single byte in UTF-8; other escapes stay as
      // written.
      if (hex && v < 0x80) {
        out += static_cast<char>(v);
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Text of an <si> or <is> element: its <t>, or the <t> of every rich run in order.
std::string StringItem(const pugi::xml_node& item) {
  if (pugi::xml_node t = item.child("t")) return Unescaped(t.text().get());
  std::string out;
  // Runs are joined before unescaping, so an escape split between two runs is still recognised.
  for (pugi::xml_node r : item.children("r")) out += r.child("t").text().get();
  return Unescaped(out);
}

// The path of the first sheet inside the package, from the workbook and its relations.
std::string FirstSheetPart(zip_t* z) {
  constexpr const char* kFallback = "xl/worksheets/sheet1.xml";
  auto book = ReadPart(z, "xl/workbook.xml", false);
  auto rels = ReadPart(z, "xl/_rels/workbook.xml.rels", false);
  // A read failure here also leads to the fallback; ReadXlsx then reports an error if that part
  // cannot be read.
  if (!book || !rels || book->empty() || rels->empty()) return kFallback;
  pugi::xml_document b, r;
  if (!b.load_buffer(book->data(), book->size()) || !r.load_buffer(rels->data(), rels->size()))
    return kFallback;
  pugi::xml_node sheet = b.child("workbook").child("sheets").child("sheet");
  const std::string id = sheet.attribute("r:id").value();
  for (pugi::xml_node rel : r.child("Relationships").children("Relationship")) {
    if (id != rel.attribute("Id").value()) continue;
    std::string target = rel.attribute("Target").value();
    // A leading slash means a path from the package root; otherwise the target is relative to
    // "xl/", so "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
    if (target.starts_with('/')) return target.substr(1);
    return "xl/" + target;
  }
  return kFallback;
}

}  // namespace

// Letters are base 26 with A as 1, so "AA" is 27 and gives column 26. The bounds in the loops stop
// the numbers long before they could overflow. col and row are left alone on failure, which
// ReadXlsx relies on only for cells without a reference.
bool ParseCellRef(std::string_view ref, int& col, int& row) {
  std::size_t i = 0;
  long c = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c < 100000) c = c * 26 + (ref[i++] - 'A' + 1);
  const std::size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r < 10000000) r = r * 10 + (ref[i++] - '0');
  // Needs letters, then digits, then the end: "B", "12", "b12" and "A0" are all refused.
  if (digits == 0 || i == digits || i != ref.size() || r < 1) return false;
  col = static_cast<int>(c - 1);
  row = static_cast<int>(r - 1);
  return true;
}

util::Result<Sheet> ReadXlsx(const std::filesystem::path& path) {
  using R = util::Result<Sheet>;
  int err = 0;
  Zip z(zip_open(path.string().c_str(), ZIP_RDONLY, &err));
  if (!z) return R::failure("the file is not a workbook (xlsx)");
  std::vector<std::string> shared;
  auto sst = ReadPart(z.get(), "xl/sharedStrings.xml", false);
  if (!sst) return R::failure(sst.error());
  if (!sst->empty()) {
    pugi::xml_document doc;
    if (auto ok = Parse(doc, *sst, "xl/sharedStrings.xml"); !ok) return R::failure(ok.error());
    for (pugi::xml_node si : doc.child("sst").children("si")) shared.push_back(StringItem(si));
  }
  const std::string part = FirstSheetPart(z.get());
  auto bytes = ReadPart(z.get(), part, true);
  if (!bytes) return R::failure(bytes.error());
  pugi::xml_document doc;
  if (auto ok = Parse(doc, *bytes, part); !ok) return R::failure(ok.error());
  Sheet sheet;
  int rowIndex = -1;
  for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
    // Rows and cells without a reference follow the one before them.
    const int given = row.attribute("r").as_int(0);
    rowIndex = given > 0 ? given - 1 : rowIndex + 1;
    int colIndex = -1;
    for (pugi::xml_node c : row.children("c")) {
      // The defaults are the next column in the current row, so a cell without a reference after
      // "C5" lands in D5. A reference overrides both.
      int col = colIndex + 1, r = rowIndex;
      if (const char* ref = c.attribute("r").value(); *ref != '\0' && !ParseCellRef(ref, col, r)) {
        return R::failure(std::string("bad cell reference ") + ref);
      }
      colIndex = col;
      const std::string type = c.attribute("t").value();
      std::string text;
      if (type == "s") {
        const long i = c.child("v").text().as_llong(-1);
        // A missing, negative or too large index leaves the text empty instead of failing the
        // import.
        if (i >= 0 && static_cast<std::size_t>(i) < shared.size()) text = shared[static_cast<std::size_t>(i)];
      } else if (type == "inlineStr") {
        text = StringItem(c.child("is"));
      } else {
        text = c.child("v").text().get();
      }
      sheet.SetCell(col, r, std::move(text));
    }
  }
  return sheet;
}

}  // namespace torvan::transfer
