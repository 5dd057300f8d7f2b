#pragma once
// Table definitions as record forms and record commands see them: the field kinds derived from
// the SQL types, the field list of a table (built in for the two system tables, otherwise read
// from "TORVAN_CreateTable_data"), the controls of a page bound to a table's fields, and the SQL
// literal of a value by its kind.

#include <string>
#include <string_view>

#include "util/text_list.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::datacmds {

// Field kinds of a field list ("name=kind").
enum FieldKind : int {
  kKindNumber = 0,       // written bare
  kKindText = 1,         // between single quotes
  kKindPicturePath = 2,  // SQL type "image": a picture file path, quoted
  kKindLargeData = 3,    // SQL type "image1": sent as a byte stream
};

// The kind of an SQL type (substring tests are case-sensitive).
int FieldKindOfType(std::string_view sqlType);

// The definition lines of a table ("name--type--null--n"): the built-in ones for
// "TORVAN_User_data" and "TORVAN_DW_data", otherwise the "TableMx" of its record in
// "TORVAN_CreateTable_data" (empty when the table is not defined). Transport failures raise.
util::TextList TableDefinition(pages::PagesHost& host, std::string_view table);

// GetFieldList: FL := one line per field, name "=" kind, or table "." name "=" kind with
// IfIncludeTablename. True exactly when the table has a field of type "image1".
bool GetFieldList(pages::PagesHost& host, util::TextList& FL, std::string_view CTN,
                  bool IfIncludeTablename);

// Whether a control's "Field" property binds it: table "." field, not "null", neither system
// column ("TORVANBH", "TORVANRQ").
bool IsBoundField(std::string_view field);

// GetFieldValueListToFieldList: appends to fvl, for every control of page PageCount bound to a
// field of TableName (in the order of the page's whole control list), table "." field "=" design
// name, or "=" the control's current value when IfGetValueFromControl.
void GetFieldValueListToFieldList(pages::PagesHost& host, util::TextList& fvl,
                                  std::string_view TableName, bool IfGetValueFromControl,
                                  int PageCount);

// Kind 0: the value as it stands (empty text as NULL); any other kind: between single quotes,
// quotes doubled. Callers check bare values with IsNumberLiteral first: a bare value is outside
// input placed into SQL unquoted.
std::string SqlLiteral(int kind, std::string_view value);
// Optional sign, digits with at most one decimal point (at least one digit), optional exponent.
bool IsNumberLiteral(std::string_view value);
// The message of a bare value that is not a number.
std::string NotANumberMessage(std::string_view field, std::string_view value);

}  // namespace torvan::datacmds
