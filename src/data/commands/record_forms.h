#pragma once
// Record forms: a page whose controls are bound to the fields of one table through their "Field"
// property, buttons whose "Exec" property names a built-in action (1 save a new record, 2 search,
// 3 delete, 4 save changes) and a result grid whose row click copies the row back into the bound
// controls. Every outcome is a browser alert; the actions never stop the button's script.
//
// Wiring: the main page object answers logic::Host::ExecRecordFormAction with
// ExecRecordFormAction below and PagesHost::GridCellClick with MyUniDBGrid1CellClick.

#include <string>
#include <string_view>

#include "logic/host.h"
#include "util/result.h"
#include "util/text_list.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
struct EventArgs;
}  // namespace torvan::webui

namespace torvan::datacmds {

// Record-form actions ("Exec" of a button).
enum RecordFormAction : int { kSaveNew = 1, kSearch = 2, kDelete = 3, kSaveChanges = 4 };

// Runs the action of a button with its property list on the page. Outcomes are shown as alerts
// and the result is Ok; an error while talking to the data server comes back as the result's
// error (the click shows it). Actions other than 1-4 do nothing.
util::Status ExecRecordFormAction(pages::PagesHost& host, int action,
                                  const logic::PageScope& page,
                                  const util::TextList& buttonProperties);

// MyUniDBGrid1CellClick: copies the clicked row of a result grid into the bound controls, keeps
// its key as share-list entry table + ".TORVANBH" and runs the grid's script.
void MyUniDBGrid1CellClick(pages::PagesHost& host, webui::Control& grid, webui::EventArgs* e);

// Search query rewriting. The select part (before the first "FROM") gets ",TORVANBH" unless it
// is "*", hideSystemNumber is "1" or it names TORVANBH already.
std::string SearchSelectPart(std::string_view query, std::string_view hideSystemNumber);
// A leading "AND", then a leading "OR", of the condition after the first "WHERE" is removed; a
// blank condition drops the WHERE.
std::string SearchWherePart(std::string_view query);

}  // namespace torvan::datacmds
