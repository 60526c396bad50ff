#include "platform/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace tavrel::test {
namespace {

TEST(WorkCrew, RunsEachTaskOnceAndReturnsWhenAllHaveRun) {
  for (const int helpers : {0, 1, 3}) {
    WorkCrew crew(helpers);
    for (const int count : {0, 1, 2, 7, 64}) {
      std::vector<std::atomic<int>> runs(count);
      crew.Run(count, [&](int index) {
        // Long enough that a task of one batch would still be running at the return, were it not
        // waited for.
        if (index % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++runs[index];
      });
      for (int index = 0; index < count; ++index) {
        ASSERT_EQ(runs[index].load(), 1) << helpers << " helpers, " << count << " tasks";
      }
    }
  }
}

TEST(WorkCrew, TasksRunSideBySide) {
  WorkCrew crew(3);
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  crew.Run(4, [&](int) {
    const int now = ++running;
    for (int old = most; old < now && !most.compare_exchange_weak(old, now);) {
    }
    // Each waits until all four are in, or gives up: a crew that ran them in turn would give up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (most < 4 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    --running;
  });
  EXPECT_EQ(most.load(), 4);
}

}  // namespace
}  // namespace tavrel::test
