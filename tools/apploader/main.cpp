// torvan-apploader: loads an application folder (tables, seed rows, pages, frame) into the
// application's database through the remote data service.

#include <csignal>
#include <iostream>
#include <string>

#include "apploader/app_check.h"
#include "apploader/app_loader.h"
#include "data/data_module.h"
#include "util/text.h"

namespace {

constexpr const char* kHelp = R"(usage:
  torvan-apploader --connect HOST:PORT --user USER --conn DATACONNECTSTRING [options] DIR
      Load the application folder DIR into its database through the data server at
      HOST:PORT: create the tables of DIR/tables.sql that do not exist yet, run the
      INSERT statements of DIR/seed.sql for the tables created in this run, record every
      table's field list, and store every DIR/pages/NAME.txt as page NAME and DIR/frame.txt
      as the frame (replacing what was stored before).
      USER is the user name sent with every call (the application id + "_Mobile").
      DATACONNECTSTRING names the database and carries its password; "-" reads it from
      the first line of standard input, so that it does not show in the process list.
      options:
        --reset        drop and recreate the tables of tables.sql, then load the seed again
        --timeout SEC  time allowed for one call (default 60)
      Before anything is stored the folder is checked as with --check; a folder with
      errors is not loaded.
  torvan-apploader --check DIR
      Check every page of DIR with the runtime's own parser and command table and report
      each problem as FILE:LINE: message (warnings as FILE:LINE: warning: message). Exit
      status 1 when there are errors, 0 otherwise (warnings only or nothing found).
  torvan-apploader --help
)";

// Prints the findings (errors on standard error, warnings too, in file order) and a summary;
// true when there is no error.
bool ReportCheck(const std::string& dir) {
  auto findings = torvan::apploader::CheckApplication(dir);
  int errors = 0, warnings = 0;
  for (const auto& f : findings) {
    std::cerr << f.text() << "\n";
    (f.warning ? warnings : errors)++;
  }
  std::cerr << "check: " << errors << " error(s), " << warnings << " warning(s) in " << dir << "\n";
  return errors == 0;
}

int Usage(const std::string& why) {
  std::cerr << "torvan-apploader: " << why << "\n\n" << kHelp;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvan;
  // With the default action, writing to a connection the server has closed would end the process
  // without a message. Ignored, the write fails as an ordinary error that the code below can
  // report.
  std::signal(SIGPIPE, SIG_IGN);
  std::string connect, user, conn, dir;
  apploader::LoadOptions options;
  bool checkOnly = false;
  int timeout = 60;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value it returns, so the loop does not read that value as an option of its
    // own. A value may start with "-", which is what makes "--conn -" possible.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(name) + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--help" || a == "-h") {
        std::cout << kHelp;
        return 0;
      } else if (a == "--connect") {
        connect = value("--connect");
      } else if (a == "--user") {
        user = value("--user");
      } else if (a == "--conn") {
        conn = value("--conn");
      } else if (a == "--check") {
        checkOnly = true;
      } else if (a == "--reset") {
        options.reset = true;
      } else if (a == "--timeout") {
        // The fallback of -1 sends text that is not a number into the same refusal as zero and
        // negative numbers.
        timeout = util::StrToIntDef(value("--timeout"), -1);
        if (timeout <= 0) return Usage("--timeout needs a positive number of seconds");
      } else if (!a.empty() && a[0] == '-') {
        return Usage("unknown option " + a);
      } else if (dir.empty()) {
        dir = a;
      } else {
        return Usage("only one application folder may be given");
      }
    } catch (const std::invalid_argument& e) {
      return Usage(e.what());
    }
  }
  // Comes before the test for the connection options because a check only reads the folder. Errors
  // give exit status 1, while bad usage gives 2, so a calling script can tell the two apart.
  if (checkOnly) {
    if (dir.empty()) return Usage("--check needs the application folder");
    return ReportCheck(dir) ? 0 : 1;
  }
  if (connect.empty() || user.empty() || conn.empty() || dir.empty()) {
    return Usage("--connect, --user, --conn and the application folder are required");
  }
  // The last colon separates the port, so a host may contain colons itself: "::1:9000" gives host
  // "::1" and port "9000". An empty host (colon at 0) and an empty or non-numeric port are
  // refused.
  auto colon = connect.rfind(':');
  if (colon == std::string::npos || colon == 0 || !util::TryStrToInt(connect.substr(colon + 1))) {
    return Usage("--connect needs HOST:PORT");
  }
  // Standard input is read only after the arguments have passed their tests, so a usage mistake
  // does not leave the program waiting for input.
  if (conn == "-" && !std::getline(std::cin, conn)) {
    std::cerr << "torvan-apploader: no connection string on standard input\n";
    return 2;
  }
  // getline removes the LF but not the CR of a line ending in CR LF; it would stay attached to the
  // last item of the connection string.
  if (!conn.empty() && conn.back() == '\r') conn.pop_back();

  // The folder is checked before any connection is made, so one with errors leaves the database as
  // it was. Warnings are printed but do not stop the load.
  if (!ReportCheck(dir)) {
    std::cerr << "torvan-apploader: " << dir << " has errors; nothing was loaded\n";
    return 1;
  }

  data::SessionIdentity id;
  id.UserId = user;
  id.DataConnectString = conn;
  data::DataModule dm(id);
  // Has to come before ConnectDataBase for the limits to cover connecting too. Only the second
  // value follows --timeout; the first stays at five seconds.
  dm.SQLConnection1.setTimeouts({std::chrono::milliseconds(5000), std::chrono::seconds(timeout)});
  std::string err;
  if (!dm.ConnectDataBase(err, connect.substr(0, colon), connect.substr(colon + 1), 2)) {
    std::cerr << "torvan-apploader: cannot reach the data server at " << connect << ": " << err << "\n";
    return 1;
  }
  // The loader keeps a reference to dm, so dm must outlive it. endl flushes each line, which shows
  // progress at once even when the output goes to a pipe or file.
  apploader::AppLoader loader(dm, [](std::string_view line) { std::cout << line << std::endl; });
  try {
    auto s = loader.Load(dir, options);
    std::cout << "done: " << s.tablesCreated << " tables created, " << s.tablesKept << " kept, "
              << s.pages << " pages" << (s.frame ? ", frame" : "") << " loaded into the database\n";
  } catch (const apploader::LoadError& e) {
    // The message of a LoadError already names the file and the statement or page. A RemoteError
    // knows nothing of the command line, so the next handler adds the server's address. Neither
    // handler undoes the steps that were finished before the failure.
    std::cerr << "torvan-apploader: " << e.what() << "\n";
    return 1;
  } catch (const data::RemoteError& e) {
    std::cerr << "torvan-apploader: the data server at " << connect << " failed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
