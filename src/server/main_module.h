#pragma once
// TUniMainModule: the session module, one per browser session. It holds the session's lists and
// identity (the interpreter's SessionState), the data side with its connection to the
// application's data server, and the start-up fields.

#include <memory>
#include <string>

#include "data/data_module.h"
#include "data/memtable/memory_table.h"
#include "integration/messaging/session_network.h"
#include "logic/session_state.h"
#include "server/server_settings.h"
#include "util/text_list.h"

namespace torvan::server {

class TableLockStore;

// The settings of a session that is not part of a server (tests, tools).
const ServerSettings& DefaultServerSettings();

struct TUniMainModule {
  TUniMainModule();

  // UserList, FrameList, share values, identity and paths, as the interpreter reads them.
  logic::SessionState state;
  // Every remote call carries the identity fields of `state`.
  data::DataModule data{state.UserHYDWID, state.UserId, state.DataConnectString};
  // The session's memory tables, "SysMemoryTable" among them.
  data::MemoryTableList MemoryTableList{&state, &data};
  // The HTTP client kept for the session, the POST clients, the SMS service and UDP requests.
  integration::SessionNetwork net{state.ShareValueData, state.SystemPath};

  // During start-up: the application-information cache list.
  util::TextList DeleteFileList;
  std::string RaizeShowPageName;
  std::string TSRPageName;
  bool DictionaryAutoClose = true;
  int OpenPageColor = -1;
  // The server's settings: the addresses and keys of the map, payment, directory and push
  // services. Shared by every session of the server; the defaults outside a server.
  const ServerSettings* Settings = &DefaultServerSettings();
  // The server module's lock table, shared by every session; null outside a server.
  TableLockStore* TableLocks = nullptr;

  // Sets UserHYDWID, UserId, SystemPath and SystemUrl together.
  void SetApplication(const std::string& hydwid, const std::string& filesPath,
                      const std::string& filesUrl);
  void SetDataConnectString(const std::string& s);
  std::string CacheFile() const { return state.SystemPath + "/VYX_APP_Info.txt"; }
};

}  // namespace torvan::server
