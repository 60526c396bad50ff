/*
 * Runs a producer and a consumer on separate threads over a queue of limited size. Entries must
 * come out in order, a full or empty queue must make its caller wait, and Close must end both
 * waits without losing what is already inside.
 */
#include "media/encode/frame_queue.h"

#include <gmock/gmock.h>

#include <future>
#include <memory>
#include <vector>

namespace tavrel::test {
namespace {

TEST(FrameQueueTest, HandsOverInOrderAndLetsTheRestOutAfterClose) {
  // Five entries through two places, so the producer depends on the consumer to make room.
  FrameQueue<std::unique_ptr<int>> queue(2);
  auto producer = std::async(std::launch::async, [&] {
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(queue.Put(std::make_unique<int>(n)));
    queue.Close();
    return queue.Put(std::make_unique<int>(5));
  });
  std::vector<int> taken;
  while (const std::optional<std::unique_ptr<int>> entry = queue.Get()) taken.push_back(**entry);
  EXPECT_FALSE(producer.get());
  EXPECT_EQ(taken, (std::vector{0, 1, 2, 3, 4}));
  // Once closed and emptied, it answers at once instead of waiting.
  EXPECT_EQ(queue.Get(), std::nullopt);
}

// Closing is how either side tells the other that it has ended.
TEST(FrameQueueTest, CloseReleasesAWaitingProducerAndConsumer) {
  FrameQueue<int> full(1);
  ASSERT_TRUE(full.Put(0));
  auto producer = std::async(std::launch::async, [&] { return full.Put(1); });
  FrameQueue<int> empty(1);
  auto consumer = std::async(std::launch::async, [&] { return empty.Get(); });
  // The threads may or may not be waiting yet; the outcome has to be the same.
  full.Close();
  empty.Close();
  EXPECT_FALSE(producer.get());
  EXPECT_EQ(consumer.get(), std::nullopt);
  // The entry from before the close is still handed out.
  EXPECT_EQ(full.Get(), 0);
}

}  // namespace
}  // namespace tavrel::test
