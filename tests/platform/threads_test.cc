#include "platform/threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tavrel::test {
namespace {

// A write to a pipe that nobody reads any more, as to a display that has gone: -1 and errno.
int WriteToClosedPipe() {
  int ends[2];
  if (pipe(ends) != 0) return 0;
  close(ends[0]);
  const char byte = 0;
  const ssize_t written = write(ends[1], &byte, 1);
  const int error = written < 0 ? errno : 0;
  close(ends[1]);
  return error;
}

bool IsBlocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool IsPending(int signal) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

TEST(BrokenPipes, FailAWriteInsteadOfEndingTheProcess) {
  // Were SIGPIPE delivered, the test process would end here.
  std::thread([] {
    BlockBrokenPipesInThisThread();
    EXPECT_EQ(WriteToClosedPipe(), EPIPE);
  }).join();

  ASSERT_FALSE(IsBlocked(SIGPIPE));
  {
    const BrokenPipeGuard guard;
    EXPECT_TRUE(IsBlocked(SIGPIPE));
    EXPECT_EQ(WriteToClosedPipe(), EPIPE);
    EXPECT_TRUE(IsPending(SIGPIPE));
  }
  EXPECT_FALSE(IsBlocked(SIGPIPE));
  EXPECT_FALSE(IsPending(SIGPIPE));

  // A caller that blocks SIGPIPE itself keeps its mask and what was pending before.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
  EXPECT_EQ(WriteToClosedPipe(), EPIPE);
  { const BrokenPipeGuard guard; }
  EXPECT_TRUE(IsBlocked(SIGPIPE));
  EXPECT_TRUE(IsPending(SIGPIPE));
  const timespec now{};
  sigtimedwait(&pipe_only, nullptr, &now);
  pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
}

}  // namespace
}  // namespace tavrel::test
