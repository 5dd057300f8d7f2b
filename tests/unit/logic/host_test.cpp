/*
 * Pins what Host does by itself when a derived class supplies little more than a session, and how
 * SessionState keeps its numbered values. Share names are served from the session, so they can be
 * written, read and substituted without any controls. Requests to missing subsystems fail, several
 * of them with a "command not available" text. A second small host overrides the confirmation call
 * to record what reaches it.
 */
#include "logic/host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "logic/command_table.h"
#include "logic/session_state.h"

namespace torvan::logic {
namespace {

// A host that offers nothing but its session: every missing subsystem says so.
class BareHost : public Host {
 public:
  // The session is a public member, so the tests can prepare and inspect it directly.
  SessionState& Session() override { return session; }
  SessionState session;
};

TEST(HostDefaults, ShareNamesWorkAndMissingSubsystemsSaySo) {
  BareHost h;
  PageScope page;
  h.SetMyCreateControlValue(page, "ShareValue[5]", "v");
  h.SetMyCreateControlValue(page, "ShareList(k)", "w");
  h.SetMyCreateControlValue(page, "Edit1", "ignored");
  EXPECT_EQ(h.ReturnCreateControlValue(page, "ShareValue[5]"), "v");
  EXPECT_EQ(h.ReturnCreateControlValue(page, "ShareList(k)"), "w");
  // Two names with nothing between them are both replaced, giving "v" followed by "w".
  EXPECT_EQ(h.ReplaceMyCreateControlValue(page, "@ShareValue[5]@ShareList(k)"), "vw");
  h.ClearMyCreateControlValue(page, "ShareList(k)");
  // Clearing the one list entry empties this container, although ShareValue[5] was set above.
  EXPECT_TRUE(h.session.ShareValueData.empty());
  EXPECT_FALSE(h.FindControl("Edit1", 1));
  EXPECT_EQ(h.ExecRecordFormAction(1, page, {}).error, "command not available: record forms");
  EXPECT_FALSE(h.ConnectDataBase("h", "1").ok());
  std::string error;
  EXPECT_FALSE(h.MemoryTableAtEnd("T", error));
  EXPECT_EQ(error, "command not available: memory tables");
  // Compares addresses: the default must be the shared table itself and not an equal copy.
  EXPECT_EQ(&h.Commands(), &SharedCommandTable());
}

// Without the message dialog a confirmation still reaches the host (keyed by the waiting run);
// the other dialog forms and the services of the upper layers are not there.
class ConfirmingHost : public BareHost {
 public:
  void ShowConfirmation(std::string_view text, std::string_view key) override {
    confirmations.push_back(std::string(text) + "|" + std::string(key));
  }
  std::vector<std::string> confirmations;
};

TEST(HostDefaults, WithoutTheMessageDialogOnlyConfirmationsAreShown) {
  ConfirmingHost h;
  h.session.MessageDlgPageNameAndControlName = "1.Button1";
  // Type 2 is the confirmation form. Its key is taken from the session field set above, not from
  // the arguments.
  EXPECT_TRUE(h.MyMessageDlgShow("Sure?", "", "", "", 2, 0).ok());
  EXPECT_EQ(h.confirmations, std::vector<std::string>{"Sure?|1.Button1"});
  for (int type : {0, 1}) {
    EXPECT_EQ(h.MyMessageDlgShow("x", "", "", "", type, 0).error,
              "command not available: the message dialog");
  }
  // Still one entry, so the refused types 0 and 1 did not reach ShowConfirmation.
  EXPECT_EQ(h.confirmations.size(), 1u);
  EXPECT_EQ(h.PagesSide(), nullptr);
  EXPECT_EQ(h.MemoryTables(), nullptr);
}

TEST(SessionState, ShareValuesOutsideOneToTwentyAreIgnored) {
  SessionState s;
  // 0 and 21 lie just outside the range and 20 is its last valid number.
  s.SetShareValue(0, "x");
  s.SetShareValue(21, "x");
  s.SetShareValue(20, "y");
  EXPECT_EQ(s.ShareValue(0), "");
  EXPECT_EQ(s.ShareValue(21), "");
  EXPECT_EQ(s.ShareValue(20), "y");
  SetLogicalVarCh(s, "|");
  EXPECT_EQ(s.LogicalVarCh, "|");
  // An empty separator restores ";", so LogicalVarCh does not become empty.
  SetLogicalVarCh(s, "");
  EXPECT_EQ(s.LogicalVarCh, ";");
}

TEST(SessionState, ShareValuesKeepTheirLastValueEachAndReadEmptyUntilSet) {
  SessionState s;
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(s.ShareValue(n), "") << n;
  // The writes to 3 and 17 alternate to show that they do not disturb one another. The last write
  // to 17 is empty and must replace "b"; 4 is never written.
  const std::pair<int, const char*> writes[] = {{3, "a"}, {17, "b"}, {3, "c"}, {17, ""}};
  for (const auto& [n, v] : writes) s.SetShareValue(n, v);
  const std::map<int, std::string> expected = {{3, "c"}, {17, ""}, {4, ""}};
  for (const auto& [n, v] : expected) EXPECT_EQ(s.ShareValue(n), v) << n;
  // A copy (the quoted session of a substitution) keeps its own values.
  const SessionState copy = s;
  s.SetShareValue(3, "d");
  EXPECT_EQ(copy.ShareValue(3), "c");
  EXPECT_EQ(s.ShareValue(3), "d");
}

}  // namespace
}  // namespace torvan::logic
