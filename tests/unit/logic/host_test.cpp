#include "logic/host.h"

#include <gtest/gtest.h>

#include "logic/command_table.h"
#include "logic/session_state.h"

namespace torvan::logic {
namespace {

// A host that offers nothing but its session: every missing subsystem says so.
class BareHost : public Host {
 public:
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
  EXPECT_EQ(h.ReplaceMyCreateControlValue(page, "@ShareValue[5]@ShareList(k)"), "vw");
  h.ClearMyCreateControlValue(page, "ShareList(k)");
  EXPECT_TRUE(h.session.ShareValueData.empty());
  EXPECT_FALSE(h.FindControl("Edit1", 1));
  EXPECT_EQ(h.ExecRecordFormAction(1, page, {}).error, "command not available: record forms");
  EXPECT_FALSE(h.ConnectDataBase("h", "1").ok());
  std::string error;
  EXPECT_FALSE(h.MemoryTableAtEnd("T", error));
  EXPECT_EQ(error, "command not available: memory tables");
  EXPECT_EQ(&h.Commands(), &SharedCommandTable());
}

TEST(SessionState, ShareValuesOutsideOneToTwentyAreIgnored) {
  SessionState s;
  s.SetShareValue(0, "x");
  s.SetShareValue(21, "x");
  s.SetShareValue(20, "y");
  EXPECT_EQ(s.ShareValue(0), "");
  EXPECT_EQ(s.ShareValue(21), "");
  EXPECT_EQ(s.ShareValue(20), "y");
  SetLogicalVarCh(s, "|");
  EXPECT_EQ(s.LogicalVarCh, "|");
  SetLogicalVarCh(s, "");
  EXPECT_EQ(s.LogicalVarCh, ";");
}

}  // namespace
}  // namespace torvan::logic
