/*
 * Derives field kinds from table definitions and pairs a page's controls with the fields of a
 * table. GetFieldList reads the definition lines and gives each field its kind;
 * GetFieldValueListToFieldList walks the page's controls and appends those bound to the table.
 * Both can use "table.field" as the key, which lets a caller look up the kind of a bound control.
 * IsNumberLiteral and SqlLiteral then belong together when a value goes into SQL.
 */
#include "data/commands/field_list.h"

#include "controls/substitution.h"
#include "controls/values.h"
#include "pages/page_definition.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::datacmds {

namespace {

constexpr std::string_view kUserTable = "TORVAN_User_data";
constexpr std::string_view kUnitTable = "TORVAN_DW_data";

}  // namespace

// Text types are found by substring, so "nvarchar(50)" matches whatever its length and "datetime"
// matches through "date". The two image types are compared whole, which keeps "image1" from
// counting as "image". Anything else, such as "int", is a number.
int FieldKindOfType(std::string_view t) {
  for (std::string_view s : {"nvarchar", "nchar", "date", "time"}) {
    if (t.find(s) != std::string_view::npos) return kKindText;
  }
  if (t == "image") return kKindPicturePath;
  if (t == "image1") return kKindLargeData;
  return kKindNumber;
}

util::TextList TableDefinition(pages::PagesHost& host, std::string_view table) {
  util::TextList def;
  if (table == kUserTable) {
    for (const char* l : {"id--nvarchar(50)--null--0", "name--nvarchar(20)--null--0",
                          "sfz--nvarchar(18)--null--0", "ygbh--nvarchar(20)--null--0",
                          "qx--nvarchar(10)--null--0", "password--nvarchar(50)--null--0",
                          "dwbh--nvarchar(20)--null--0", "menutype--tinyint--null--4"}) {
      def.add(l);
    }
  } else if (table == kUnitTable) {
    def.add("DWBH--nvarchar(20)--null--0");
    def.add("DWSM--nvarchar(100)--null--0");
  } else {
    // The request has three parts separated by "<p>": the table to read, the wanted field and the
    // condition.
    def.setText(host.ReadOneRecord("TORVAN_CreateTable_data<p>TableMx<p>TableName='" +
                                   controls::DoubleQuotes(table) + "'"));
  }
  return def;
}

bool GetFieldList(pages::PagesHost& host, util::TextList& FL, std::string_view CTN,
                  bool IfIncludeTablename) {
  // Earlier contents of FL are lost, also when the table turns out to have no definition.
  FL.clear();
  bool large = false;
  const util::TextList def = TableDefinition(host, CTN);
  for (std::size_t i = 0; i < def.count(); ++i) {
    const std::string name = util::GetItem(def[i], "--", 1);
    if (name.empty()) continue;
    const std::string type = util::GetItem(def[i], "--", 2);
    const int kind = FieldKindOfType(type);
    if (type == "image1") large = true;
    std::string line = IfIncludeTablename ? std::string(CTN) + "." + name : name;
    // For table T the line "name--nvarchar(20)--null--0" becomes "T.name=1", or "name=1" without
    // the table name.
    FL.add(line + "=" + std::to_string(kind));
  }
  return large;
}

// "T.name" is bound; "name" has no table and is not. The system columns are matched as substrings,
// so a longer name that contains one is left out as well.
bool IsBoundField(std::string_view field) {
  return field.find('.') != std::string_view::npos && field != "null" &&
         field.find("TORVANBH") == std::string_view::npos &&
         field.find("TORVANRQ") == std::string_view::npos;
}

// fvl is not cleared, so lists can be accumulated; an unknown page leaves it unchanged.
void GetFieldValueListToFieldList(pages::PagesHost& host, util::TextList& fvl,
                                  std::string_view TableName, bool IfGetValueFromControl,
                                  int PageCount) {
  const pages::PageDefinition* page = pages::ReturnStringList(host.Pages(), PageCount);
  if (page == nullptr) return;
  util::TextList names;
  pages::GetMyControlNameList(names, *page, true);
  for (std::size_t i = 0; i < names.count(); ++i) {
    // An entry may be "name=..." or a bare name; without a name part the whole line is the design
    // name.
    const std::string design = names.name(i).empty() ? names[i] : names.name(i);
    const std::string field = page->controlProperty(design, "Field");
    if (!IsBoundField(field)) continue;
    if (util::GetItem(field, ".", 1) != TableName) continue;
    const std::string value = IfGetValueFromControl
                                  ? controls::ReturnCreateControlValue(host, design, PageCount)
                                  : design;
    fvl.add(field + "=" + value);
  }
}

// Accepts "-1.5e3", "5." and ".5"; refuses the empty text, "." and "1e".
bool IsNumberLiteral(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < v.size(); ++i) {
    const char c = v[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == start) return false;
  }
  // A leftover character refuses the whole value, so "1,2" or "5 " does not count as a number.
  return i == v.size();
}

std::string NotANumberMessage(std::string_view field, std::string_view value) {
  return "字段:" + std::string(field) + " 的值不是数字: " + std::string(value);
}

// Empty text becomes NULL only for numbers; the other kinds give ''. The text O'Neil becomes
// 'O''Neil'.
std::string SqlLiteral(int kind, std::string_view value) {
  if (kind == kKindNumber) return value.empty() ? std::string("NULL") : std::string(value);
  return "'" + controls::DoubleQuotes(value) + "'";
}

}  // namespace torvan::datacmds
