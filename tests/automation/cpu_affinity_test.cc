// A client follows a server that keeps to one CPU, and only such a server.
#include "sys/cpu_affinity.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "automation/automation.h"
#include "support/server_fixture.h"

namespace tarnvel::testing {
namespace {

class CpuAffinityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0); }
  // The test program runs on: give it back every CPU it had.
  void TearDown() override { sched_setaffinity(0, sizeof saved_, &saved_); }

  static int OurCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
  }

  cpu_set_t saved_;
};

TEST_F(CpuAffinityTest, ClientFollowsAPinnedServer) {
  if (CPU_COUNT(&saved_) < 2) GTEST_SKIP() << "needs two CPUs";
  ServerProcess server({"--pin"});
  ProgramDir dir;
  dir.Register(server.socket_path());
  const std::unique_ptr<AutomationObject> app = CreateOleObject("Quorbel.App", dir.path().string());
  EXPECT_EQ(OurCpuCount(), 1);
  EXPECT_EQ(app->Call("NewsGrpCount").AsInteger(), 0) << "calls work on the shared CPU";
}

TEST_F(CpuAffinityTest, ClientStaysFreeWithAFreeServer) {
  ServerProcess server;
  ProgramDir dir;
  dir.Register(server.socket_path());
  const std::unique_ptr<AutomationObject> app = CreateOleObject("Quorbel.App", dir.path().string());
  EXPECT_EQ(OurCpuCount(), CPU_COUNT(&saved_));
}

TEST_F(CpuAffinityTest, NoPeerNoPin) {
  EXPECT_FALSE(PeerPinnedCpu(-1).has_value());
  EXPECT_FALSE(PinToCpu(-1));
}

}  // namespace
}  // namespace tarnvel::testing
