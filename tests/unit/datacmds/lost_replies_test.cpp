// Data-server failures in the middle of a script's write, as the script sees them.

#include <gtest/gtest.h>

#include "unit/data/spoiling_proxy.h"
#include "unit/datacmds/datacmds_fixture.h"

namespace torvan::datacmds::testing {
namespace {

using torvan::testing::SpoilingProxy;
using Spoil = SpoilingProxy::Spoil;

// Both cases must leave exactly one row. With "busy" the line succeeds. With "lost" it fails
// although the insert was carried out, so a failed line does not prove that nothing was written,
// and sending it again would make the count 2.
TEST_F(DataCommandsTest, AWriteRunsAtMostOnceAndAFailureStopsTheScriptLine) {
  DefineTable("LR", "BH nvarchar(20) null", {"BH--nvarchar(20)"});
  ASSERT_TRUE(Build({Edit("E")}));
  const struct {
    const char* value;
    Spoil spoil;
    bool ok;  // the line succeeded
  } cases[] = {{"busy", Spoil::Busy, true}, {"lost", Spoil::LoseReply, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SpoilingProxy proxy(server_->port, {{0, c.spoil}});
    std::string err;
    ASSERT_TRUE(host.data.ConnectDataBase(err, "127.0.0.1", std::to_string(proxy.port()), 0)) << err;
    const auto r = RunScript({std::string("ExecSqlNoReturn(INSERT INTO LR(BH) VALUES ('") + c.value + "'))"});
    EXPECT_EQ(r.Id, c.ok) << r.Info;
    if (!c.ok) {
      EXPECT_NE(r.Info.find(" Function : ExecSqlNoReturn("), std::string::npos) << r.Info;
    }
    // Back to the real server before counting, so that the check does not pass through the proxy,
    // which ends with this loop turn.
    ASSERT_TRUE(host.data.ConnectDataBase(err, "127.0.0.1", std::to_string(server_->port), 2)) << err;
    EXPECT_EQ(Query(std::string("SELECT count(*) FROM LR WHERE BH='") + c.value + "'"), "1");
  }
}

}  // namespace
}  // namespace torvan::datacmds::testing
