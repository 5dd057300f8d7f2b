/*
 * Turns a dataset into a CSV text or a workbook and hands the file to the browser. The command
 * finds the grid and its dataset, settles name and format, has WriteGridFile write a randomly
 * named file in the temporary folder, and then sends it under the requested name. Both output
 * forms skip the hidden column and take cell text from the same helper, so they agree on content
 * but not on column positions.
 */
#include "data/transfer/grid_export.h"

#include <stdexcept>

#include "controls/commands/command_common.h"
#include "data/commands/grid_data.h"
#include "data/dataset.h"
#include "data/transfer/sheet.h"
#include "data/transfer/xls_writer.h"
#include "integration/app_files.h"
#include "pages/kinds.h"
#include "pages/names.h"
#include "pages/loader.h"
#include "pages/pages_host.h"
#include "util/codepage.h"
#include "util/new_file.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::transfer {

namespace {

bool Hidden(const data::FieldDef& f) { return util::SameText(f.name, kHiddenColumn); }

// A cell as the export writes it: binary fields have no text form (the grid shows them empty).
std::string CellText(const data::CellValue& v) { return v.isBlob() ? std::string() : v.asText(); }

// A value a"b comes out as "a""b", and an empty one as "", so commas and line breaks inside a
// value do not split the field.
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <class Cell>
void AppendLine(std::string& out, const data::Dataset& ds, Cell cell) {
  // Tracks the first visible field rather than index 0, so a hidden column in front leaves no
  // leading comma.
  bool first = true;
  for (std::size_t i = 0; i < ds.fieldCount(); ++i) {
    if (Hidden(ds.fields()[i])) continue;
    if (!first) out += ',';
    first = false;
    AppendQuoted(out, cell(i));
  }
  out += "\r\n";
}

}  // namespace

std::string GridCsvText(const data::Dataset& ds) {
  std::string out;
  AppendLine(out, ds, [&](std::size_t i) { return ds.fields()[i].name; });
  for (std::size_t r = 0; r < ds.recordCount(); ++r) {
    const data::Row& row = ds.rowAt(r);
    AppendLine(out, ds, [&](std::size_t i) { return CellText(row[i]); });
  }
  return out;
}

// The match is exact, including letter case, and must agree with the branches in WriteGridFile.
std::string_view ExportExtension(std::string_view version) {
  if (version == "2007") return ".xlsx";
  if (version == "CSV") return ".csv";
  return ".xls";
}

util::Status WriteGridFile(data::Dataset& ds, std::string_view version,
                           const std::filesystem::path& path) {
  util::Status written;
  if (version == "CSV") {
    written = util::ReplaceFile(path, util::ToAnsi(GridCsvText(ds)));
  } else {
    Sheet sheet;
    for (std::size_t i = 0; i < ds.fieldCount(); ++i) {
      if (Hidden(ds.fields()[i])) continue;
      // The column is the dataset index: with the hidden field at 0, the first visible one lands
      // in column 1, whereas the CSV closes the gap. Row 0 is taken by the names, hence r + 1
      // below.
      sheet.SetCell(static_cast<int>(i), 0, ds.fields()[i].name);
      for (std::size_t r = 0; r < ds.recordCount(); ++r) {
        sheet.SetCell(static_cast<int>(i), static_cast<int>(r + 1), CellText(ds.rowAt(r)[i]));
      }
    }
    written = version == "2007" ? WriteXlsx(sheet, path) : WriteXls(sheet, path);
  }
  // Runs even when writing failed, so the cursor ends up in the same place either way.
  if (!ds.empty()) {
    ds.last();
    ds.next();
  }
  return written;
}

void Cmd_DbGridToExcel(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  webui::Control* c = pages::ReturnCreateControl(host->Pages(), run.SubstitutedArg(1), run.PageCount());
  if (!pages::IsKind(c, pages::Kind::Grid)) return run.Fail(std::string(kNoGrid));
  data::Dataset* ds = datacmds::GridDataSet(*host, *c);
  if (ds == nullptr) throw std::runtime_error("数据网格没有数据集");
  std::string name = run.SubstitutedArg(2);
  if (name.empty()) name = "DbGridData";
  std::string version = run.Arg(3);
  if (version.empty()) version = "2007";
  const std::string ext(ExportExtension(version));
  // The requested name is used only for the download; the file on disk gets a random one with the
  // same extension.
  const auto path =
      integration::TempFolder(run) / (integration::RandomFileName(*host, run.PageCount()) + ext);
  if (util::Status s = WriteGridFile(*ds, version, path); !s) return run.Fail(s.error);
  // Formats other than the three named are written, as 97-2003 workbooks, and not sent.
  if (version != "2007" && version != "CSV" && version != "97-2003") return;
  webui::WebSession* web = controls::detail::WebSessionOf(*host, run.PageCount());
  if (web == nullptr) return run.Fail(logic::NotAvailableMessage("downloads"));
  web->sendFile(path.string(), name + ext);
}

}  // namespace torvan::transfer
