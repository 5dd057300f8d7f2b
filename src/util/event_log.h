#pragma once
// The events an application maker looks for when something went wrong, each written as one
// structured log line with the same names everywhere (so that a terminal or a log search finds
// them):
//   session.started  app= session= from=               a browser session opened its application
//   session.ended    app= session= from=               the session ended (left, timed out, closed)
//   startup.failed   app= session= from= cause=        a session's start-up ended with a message
//   startup.failed   program= cause=                   a server program could not start
//   script.failed    app= page= pagecount= control= line= message=
//   data.error       user= method= table= reply=       the data server refused a statement
// Each call site is one line; values pass through MaskSecrets like every log field.

#include <string>
#include <string_view>

namespace torvan::util {

void LogSessionStarted(std::string_view app, std::string_view session, std::string_view from);
void LogSessionEnded(std::string_view app, std::string_view session, std::string_view from);
void LogSessionStartupFailed(std::string_view app, std::string_view session, std::string_view from,
                             std::string_view cause);
void LogProgramStartupFailed(std::string_view program, std::string_view cause);
void LogScriptFailed(std::string_view app, std::string_view page, int pageCount,
                     std::string_view control, long long line, std::string_view message);
// `statement` is a record-operation text ("Table<p>…") or SQL; only its table is logged, the
// values it carries are not.
void LogDataError(std::string_view user, std::string_view method, std::string_view statement,
                  std::string_view reply);

// The table a statement works on: the first item of a record-operation text, or the name after
// INTO, UPDATE, FROM or TABLE in SQL; empty when there is none.
std::string StatementTable(std::string_view statement);

}  // namespace torvan::util
