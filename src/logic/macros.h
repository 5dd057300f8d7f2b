#pragma once
// Macros ("@NOW", "@ID", "@ShareValue[3]", "@ShareList(name)", ...) and the share values and share
// list of a session. ReplaceMyCreateControlValue (controls layer) calls ReplaceMacros before it
// substitutes control references.

#include <string>
#include <string_view>

#include "logic/session_state.h"
#include "util/datetime.h"

namespace torvan::logic {

// Reads the clock; every date macro reads it when it is expanded.
using ClockFunction = util::DateTime (*)();

// "@NOWSTRING", "@NOW", "@DATETIME", "@THISYEAR", "@TIME", "@FIRSTDAYOFMONTH", "@ENDDAYOFMONTH",
// "@DATE", "@FIRSTDAYOFYEAR", "@ENDDAYOFYEAR", in this order.
void ReplaceDateMacros(std::string& text, ClockFunction now = util::Now);
// "@ID", "@HYDWID", "@UrlParaValue1", "@UrlParaValue2".
void ReplaceIdMacros(const SessionState& session, std::string& text);
// Every macro in its order: date, identity, paths, share values 1-20, "@DataConnectString",
// "@Width", "@Height", then share-list references.
void ReplaceMacros(const SessionState& session, std::string& text, ClockFunction now = util::Now);
// Each "@ShareList(" + name + ")" by the value of name in the share list (empty when absent);
// a name may itself hold a reference. An unterminated reference and all after it stay as written.
void ReplaceShareListReferences(const SessionState& session, std::string& text);

// Share names of scripts: "ShareValue[1]" ... "ShareValue[20]" (exact) and any name containing
// "ShareList(" (the entry named by the text up to the first ")").
bool IsShareName(std::string_view name);
// Reads a share name's value; false when the name is not a share name.
bool GetMyShareValue(const SessionState& session, std::string_view name, std::string& value);
// SetMyShareValue: writes a share name (an empty value removes a share-list entry); false when
// the name is not a share name.
bool SetMyShareValue(SessionState& session, std::string_view name, std::string_view value);

}  // namespace torvan::logic
