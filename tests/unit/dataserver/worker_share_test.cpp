/*
 * Checks the connection counts and figures that worker processes hold in common, first through two
 * handles in one process and then across a fork. The last test checks that attaching to an
 * unrelated descriptor fails.
 */
#include "dataserver/worker_share.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvan::dataserver {
namespace {

TEST(WorkerShare, TheCapCountsTheConnectionsOfEveryWorker) {
  auto share = WorkerShare::Create(2);
  ASSERT_TRUE(share) << share.error();
  // Both handles name the cap of 3 but count together: one place for worker 0 and two for worker 1
  // use it up.
  auto first = share->connections(0, 3), second = share->connections(1, 3);
  EXPECT_TRUE(first.take());
  EXPECT_TRUE(second.take());
  EXPECT_TRUE(second.take());
  EXPECT_FALSE(first.take());
  EXPECT_TRUE(share->aheadOfAnother(1));
  EXPECT_FALSE(share->aheadOfAnother(0));
  second.give();
  EXPECT_TRUE(first.take());
  // A worker that ended gives its two places back.
  share->release(0);
  EXPECT_TRUE(second.take());
  EXPECT_TRUE(second.take());
  EXPECT_FALSE(second.take());
}

TEST(WorkerShare, AnotherProcessSeesTheSameCountsAndFigures) {
  auto share = WorkerShare::Create(2);
  ASSERT_TRUE(share) << share.error();
  EXPECT_EQ(share->figures(1), "");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto attached = WorkerShare::Attach(share->fd());
    // The child reports through its exit status, and _exit keeps it from running the rest of the
    // test program.
    bool ok = attached && attached->workers() == 2 && attached->connections(1, 2).take();
    if (ok) attached->publish(1, "torvan_x 1\n", 0);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(share->figures(1), "torvan_x 1\n");
  auto mine = share->connections(0, 2);
  EXPECT_TRUE(mine.take());
  // The place the child took still counts after its exit, so only one of two was free until
  // release(1).
  EXPECT_FALSE(mine.take());
  share->release(1);
  EXPECT_EQ(share->figures(1), "");
  EXPECT_TRUE(mine.take());
}

TEST(WorkerShare, ADescriptorOfSomethingElseIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_FALSE(WorkerShare::Attach(pipeFds[0]));
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace torvan::dataserver
