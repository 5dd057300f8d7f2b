#pragma once
// Reading the SQL files of an application folder: splitting a script into statements, and the
// little of each statement the loader needs to know (the table a CREATE TABLE defines with its
// columns, the table an INSERT writes to).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::apploader {

// Splits at ";" outside string literals ('…' with '' inside), quoted names ("…", […]) and
// comments (-- to the end of the line, /* … */). Comments are removed, statements trimmed, empty
// statements dropped. A statement without a final ";" counts too.
std::vector<std::string> SplitSqlStatements(std::string_view script);

struct ColumnDef {
  std::string name;
  std::string type;  // as written, e.g. nvarchar(50), decimal(10, 2)
  bool nullable = true;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
};

// The table and columns of a "CREATE TABLE name (…)" statement; none for other statements.
// Constraint lines (PRIMARY KEY (…), CONSTRAINT …, UNIQUE, FOREIGN KEY, CHECK) are not columns.
std::optional<TableDef> ParseCreateTable(std::string_view statement);

// The table of an "INSERT [INTO] name …" statement (quotes removed); empty for other statements.
std::string InsertTarget(std::string_view statement);

// A text as an SQL literal: N'…' with every single quote doubled.
std::string SqlText(std::string_view value);

// The table definition text kept in TORVAN_CreateTable_data.TableMx: one line per column,
// "name--type--null|not null--0", joined with CR LF.
std::string TableDefinitionText(const TableDef& table);

// Line breaks of any kind (CR LF, CR, LF) as CR LF; a leading UTF-8 byte-order mark is dropped.
std::string NormalizeLineBreaks(std::string_view text);

}  // namespace torvan::apploader
