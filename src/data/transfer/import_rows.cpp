/*
 * Turns uploaded bytes into lines, and one row of cells into the values of an insert. The decoder
 * settles the encoding first and splits afterwards, so line ends are searched in decoded text.
 * Field kinds are looked up in a list keyed by table and field, both to find unknown names and to
 * choose how a value is written.
 */
#include "data/transfer/import_rows.h"

#include "data/commands/field_list.h"
#include "util/codepage.h"
#include "util/items.h"

namespace torvan::transfer {

namespace {

std::string Utf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte is dropped. The bytes 41 00 in little-endian order give hi 00 and lo 41, the
  // unit 0x0041.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return util::Utf16ToUtf8(units);
}

std::string DecodeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return util::SanitizeUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16Bytes(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16Bytes(bytes.substr(2), true);
  return util::FromAnsi(bytes);
}

}  // namespace

std::vector<std::string> DecodeTextLines(std::string_view bytes) {
  const std::string text = DecodeText(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one end: "a\r\n\r\nb" gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> FieldNames(std::string_view list) { return util::GetItems(list, ","); }

const std::string* FirstUnknownField(const std::vector<std::string>& names,
                                     const util::TextList& fieldList, std::string_view table) {
  for (const std::string& name : names) {
    // The result points into names, so it is valid only as long as that vector.
    if (fieldList.indexOfName(std::string(table) + "." + name) < 0) return &name;
  }
  return nullptr;
}

std::string RowValuesText(const std::vector<std::string>& values,
                          const std::vector<std::string>& names, const util::TextList& fieldList,
                          std::string_view table) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string value = i < values.size() ? values[i] : std::string();
    const int at = fieldList.indexOfName(std::string(table) + "." + names[i]);
    // An unknown field counts as text. For a number field "12" stays bare, "" becomes null and
    // "abc" is quoted.
    const bool number = at >= 0 && fieldList.valueFromIndex(static_cast<std::size_t>(at)) == "0";
    if (i > 0) out += ',';
    if (number && value.empty()) {
      out += "null";
    } else if (number && datacmds::IsNumberLiteral(value)) {
      out += value;
    } else {
      out += datacmds::SqlLiteral(datacmds::kKindText, value);
    }
  }
  return out;
}

}  // namespace torvan::transfer
