#include "engine/playback/playback_clock.h"

#include <gtest/gtest.h>

namespace tavrel::test {
namespace {

PlaybackClock::Wall::time_point Wall(int64_t us) {
  return PlaybackClock::Wall::time_point(std::chrono::seconds(1) + std::chrono::microseconds(us));
}

TEST(PlaybackClock, RunsOnlyThroughTheSoundThatWasHandedOut) {
  PlaybackClock clock;
  clock.Set(5000);
  EXPECT_EQ(clock.TimeAt(Wall(0)), 5000);
  clock.ExtendTo(5100, Wall(0));
  EXPECT_EQ(clock.TimeAt(Wall(30)), 5030);

  // More sound comes before the device is dry, as after a short pause: no time is lost.
  clock.ExtendTo(5200, Wall(90));
  EXPECT_EQ(clock.TimeAt(Wall(150)), 5150);
  EXPECT_EQ(clock.WhenAt(5170), Wall(170));

  // After a long one it goes on from where the sound stopped.
  EXPECT_EQ(clock.TimeAt(Wall(900)), 5200);
  clock.ExtendTo(5300, Wall(1000));
  EXPECT_EQ(clock.TimeAt(Wall(1010)), 5210);

  clock.Set(0);
  clock.ExtendTo(100, Wall(1020));
  EXPECT_EQ(clock.TimeAt(Wall(1025)), 5);
}

}  // namespace
}  // namespace tavrel::test
