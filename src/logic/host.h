#pragma once
// The narrow interface the interpreter needs from the layers above it (pages, controls, data,
// dialogs, server). The main page object implements it; tests use a fake. Every operation has a
// harmless default so that a host can grow one subsystem at a time; operations whose subsystem is
// missing report "not available" through their result instead of pretending to succeed.
//
// This is the one way up for script commands: a service of a higher layer is a virtual method
// here (or on pages::PagesHost when it needs pages, controls or datasets), never a side interface
// found by a cast or a function pointer set at start.
//
// Pages are named by their page number (PageCount); the page's container is an opaque handle
// that the interpreter only hands back to the host.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "util/text_list.h"

namespace torvan::data {
class MemoryTableList;
}  // namespace torvan::data

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::integration {
class SessionNetwork;
}  // namespace torvan::integration

namespace torvan::logic {

class CommandTable;
struct ScriptBlock;
struct SessionState;

// Opaque handle of a page's container control (owned by the web UI layer).
using ContainerHandle = void*;

// What a run knows about the page it belongs to.
struct PageScope {
  const util::TextList* controlList = nullptr;  // the page definition lines; may be null
  ContainerHandle container = nullptr;
  int pageCount = 0;
};

// A live control found by design name and page number.
struct ControlRef {
  std::string runtimeName;  // e.g. "Button1_2"
  std::string clientId;     // the browser element id
  int tag = 0;              // the kind code
};

// Message of operations the host does not offer (yet).
std::string NotAvailableMessage(std::string_view what);

// One host per browser session (the main page object); it owns or reaches the session's state.
class Host {
 public:
  virtual ~Host() = default;

  virtual SessionState& Session() = 0;

  // The command table runs use; the process-wide shared table unless a host (a test) says
  // otherwise.
  virtual const CommandTable& Commands() const;

  // The page code's host of the same session (the counterpart of PagesHost::Logic()); null for a
  // host without pages.
  virtual pages::PagesHost* PagesSide();

  // --- controls and values -------------------------------------------------------------------
  // ReturnCreateControl: the control a script names on a page (prefixes and bars included).
  virtual std::optional<ControlRef> FindControl(std::string_view designName, int pageCount);
  // ReplaceMyCreateControlValue: macros (ReplaceMacros) then "@" + design name references.
  // The default expands the macros only.
  virtual std::string ReplaceMyCreateControlValue(const PageScope& page, std::string_view text);
  // ReturnCreateControlValue / SetMyCreateControlValue, including the "ShareValue[n]" and
  // "ShareList(name)" targets. The defaults handle those two targets only.
  virtual std::string ReturnCreateControlValue(const PageScope& page, std::string_view name);
  virtual void SetMyCreateControlValue(const PageScope& page, std::string_view name,
                                       std::string_view value);
  virtual void ClearMyCreateControlValue(const PageScope& page, std::string_view name);

  // --- pages ------------------------------------------------------------------------------------
  // ReturnStringList: the control list of a built page (null when the page is not built).
  virtual const util::TextList* PageControlList(int pageCount);
  // The script block of control `designName` in `controlList` (the list of page `pageCount`, or
  // of no page). The default builds it on every call; a host that knows the page definition
  // behind the list returns the block that definition keeps.
  virtual std::shared_ptr<const ScriptBlock> ControlScript(const util::TextList& controlList, int pageCount,
                                                           std::string_view designName);
  // Keeps `controlList` where it is while a run uses it, even if its page gets another text
  // meanwhile; null when the list needs no holding (the default).
  virtual std::shared_ptr<const void> HoldControlList(const util::TextList& controlList, int pageCount);
  virtual ContainerHandle PageContainer(int pageCount);
  // Page number of the page currently shown (resume requests for other pages are ignored).
  virtual int CurrentPageCount();
  // Name of the page built under a page number (for the log); empty when unknown.
  virtual std::string PageNameOf(int /*pageCount*/) { return {}; }

  // --- browser ------------------------------------------------------------------------------------
  // Queues a JavaScript line on the response to the current request.
  virtual void AddJavaScript(std::string_view js);
  // Sends JavaScript that runs at once (ExecButtonClick of a kind-28 control).
  virtual void SendImmediateJavaScript(std::string_view js) { AddJavaScript(js); }
  virtual void ShowAlert(std::string_view text);
  // A confirmation dialog with OK and Cancel that answers with the "MessageDlgButton" event.
  virtual void ShowConfirmation(std::string_view text, std::string_view key);
  virtual void ShowShareValueWindow();
  // MyMessageDlgShow: type 0 message, 1 HTML page of the UIPicture folder, 2 confirmation;
  // height and width apply when both are integers; a close time of 1 or more counts down.
  // The default, for a host without the message dialog, asks for a confirmation through
  // ShowConfirmation (key: the session's MessageDlgPageNameAndControlName) and reports the other
  // types as not available.
  virtual util::Status MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                        std::string_view DlgHeigh, std::string_view DlgWidth,
                                        int DlgType, int DlgAutoCloseTime);
  // Ends the browser session showing message in place of the page.
  virtual void TerminateSession(std::string_view message);
  // The token a push channel's address carries so that the push server accepts its login under
  // that name; empty when the server has no push secret (logins by name alone).
  virtual std::string PushLoginToken(std::string_view loginName) {
    (void)loginName;
    return {};
  }

  // --- location -----------------------------------------------------------------------------------
  // Shows the location wait box with `text`; "not available" for a host without it.
  virtual util::Status ShowGpsInfoDlg(std::string_view text);
  // GetBaiduPoint and GetBaiduPointAddress of the session module, answered by the map web
  // service. A request that fails raises std::runtime_error, as does a host without the service.
  virtual void GetBaiduPoint(std::string& L, std::string& D);
  virtual void GetBaiduPointAddress(std::string& addr, std::string& addr1, std::string_view lat,
                                    std::string_view lng, std::string_view addressType);

  // --- payment ------------------------------------------------------------------------------------
  // Address of the payment service (the setting PayUrl); empty when none is set.
  virtual std::string PayServiceUrl() { return {}; }

  // --- data ---------------------------------------------------------------------------------------
  // Built-in record-form actions of a button ("Exec" 1 new, 2 search, 3 delete, 4 save).
  virtual util::Status ExecRecordFormAction(int action, const PageScope& page,
                                            const util::TextList& buttonProperties);
  // Get_ExecSqlString(query, "<p>"): the first row's fields joined by "<p>", or the error text.
  virtual std::string GetExecSqlString(std::string_view query, std::string_view separator);
  // The session's memory tables; null for a host without them.
  virtual data::MemoryTableList* MemoryTables();
  // ReturnMemoryTable(name, "*", ",") and ReturnMemoryTableFieldList(name, ",").
  virtual std::optional<util::TextList> ReturnMemoryTable(std::string_view name);
  virtual std::optional<std::string> ReturnMemoryTableFieldList(std::string_view name);
  // Whether a memory table is at its end (empty, or its cursor past the last record).
  // An error (missing table, no memory tables) is thrown as std::runtime_error by the caller.
  virtual std::optional<bool> MemoryTableAtEnd(std::string_view name, std::string& error);
  // ConnectDataBase with CT 0 (restore of the default application at the end of a run).
  virtual util::Status ConnectDataBase(std::string_view host, std::string_view port);
  // Sets the connection string every remote call of the session carries. The default sets the
  // session's field only; a host whose data side keeps its own copy updates both.
  virtual void SetDataConnectString(std::string_view connect);
  // One request to the application directory service (the query after "/HYDWID?"); the reply
  // body. Raises std::runtime_error when the service cannot be reached, as does a host without it.
  virtual std::string DirectoryRequest(std::string_view query);

  // --- server-wide table locks ------------------------------------------------------------------
  // LockTable / UnLockTable of the server's lock table, this session's web session identifier
  // being the holder: 0 the caller holds the lock, 1 another lock is still valid (UnLockTable
  // always 0). nullopt for a host without the table.
  virtual std::optional<int> LockTable(std::string_view LockHYDWIDTableName, int SecondNum);
  virtual std::optional<int> UnLockTable(std::string_view LockHYDWIDTableName);

  // --- outside services ---------------------------------------------------------------------------
  // The session's HTTP, SMS and UDP clients (the session module's); null for a host without them.
  virtual integration::SessionNetwork* Network();
  // Shows the web view with the address stored in UserList under "VYX_Picture_FilenameUrl".
  virtual util::Status ShowWebView();
  // Shows the application-copy window for the source and target stored in UserList.
  virtual util::Status ShowCopyVYXSystemForm();
};

}  // namespace torvan::logic
