/*
 * Checks the two calls that summarise the sound of a file for drawing, one with extremes for two
 * channels and one with a single level per interval. Wave and Levels fill their buffers with
 * kUntouched first, so a test can tell an interval of silence from one that the call never wrote.
 * The sounds are mostly silent with a few known samples, placed where a wrong border or channel
 * would move them to another point.
 */
#include <gmock/gmock.h>
#include <tavrel/tavrel.h>

#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using testing::Each;
using testing::ElementsAre;

// Intervals that start after the end of the file keep this value, although the call still returns
// 1.
constexpr int kUntouched = -7;

// An interval takes four numbers: the left maximum and minimum, then the right maximum and
// minimum.
std::vector<int32_t> Wave(const std::string& path, int64_t start, int64_t end, int count) {
  std::vector<int32_t> points(4 * count, kUntouched);
  EXPECT_EQ(qvVECreateAudioWavePoint(path.c_str(), start, end, count, points.data()), 1);
  return points;
}

std::vector<float> Levels(const std::string& path, int64_t start, int64_t end, int count) {
  std::vector<float> points(count, kUntouched);
  EXPECT_EQ(qvVECreateAudioDBPoint(path.c_str(), start, end, count, points.data()), 1);
  return points;
}

// The samples sit on the borders of intervals of 96,000 frames: 95,999 is the last of the first
// and 96,000 opens the second.
TEST(Waveform, GivesTheExtremesOfEachIntervalHoweverLong) {
  Sound sound{2, 48'000, std::vector<int16_t>(2 * 48'000 * 6)};
  const auto set = [&](int frame, int16_t left, int16_t right) {
    sound.samples[2 * frame] = left;
    sound.samples[2 * frame + 1] = right;
  };
  set(0, 32767, -32768);
  set(95'999, -32768, 32767);
  set(96'000, 16384, -5);
  set(287'999, -100, 200);
  const std::string path = SoundFixture(sound);
  EXPECT_THAT(Wave(path, 0, 8'000'000, 4),
              ElementsAre(32767, -32768, 32767, -32768, 16384, 0, 0, -5, 0, -100, 200, 0,
                          kUntouched, kUntouched, kUntouched, kUntouched));
  // A level is the highest magnitude of both channels divided by 256: 32768 gives 128, 16384 gives
  // 64 and 200 gives 0.
  EXPECT_THAT(Levels(path, 0, 8'000'000, 4), ElementsAre(128, 64, 0, kUntouched));
  EXPECT_THAT(Levels(path, 2'000'000, 4'000'000, 2), ElementsAre(64, 0));
  // The file ends half way through the second interval.
  EXPECT_THAT(Wave(path, 0, 12'000'000, 3),
              ElementsAre(32767, -32768, 32767, -32768, 0, -100, 200, 0, kUntouched, kUntouched,
                          kUntouched, kUntouched));
}

TEST(Waveform, NeitherDriftsNorSwapsChannelsAtAnUnevenInterval) {
  // 1,010 us are 44.541 sample frames.
  Sound sound{2, 44'100, std::vector<int16_t>(2 * 50'000)};
  // The last interval starts at frame 44,496.5, so this left sample belongs to point 999.
  // Intervals rounded to 45 frames would put it into point 989, and a border at an odd sample
  // would swap the channels.
  sound.samples[2 * (44'541 - 20)] = 1000;
  std::vector<int32_t> expected(4 * 1000);
  expected[4 * 999] = 1000;
  EXPECT_EQ(Wave(SoundFixture(sound), 0, 1'010'000, 1000), expected);
}

TEST(Waveform, MeasuresMonoAndMixesSurroundDown) {
  const std::string mono = SoundFixture(Tones({440}, 2, 0.25), ".m4a");
  const std::vector<int32_t> point = Wave(mono, 500'000, 1'500'000, 1);
  // A quarter of full scale is 8192. The tolerance is for the lossy file, while the missing right
  // channel must be exactly 0.
  EXPECT_NEAR(point[0], 8192, 500);
  EXPECT_NEAR(point[1], -8192, 500);
  EXPECT_THAT(point, ElementsAre(testing::_, testing::_, 0, 0));
  EXPECT_THAT(Levels(mono, 500'000, 1'500'000, 10), Each(testing::FloatNear(32, 2)));

  // Only the sixth channel sounds, and it must reach the right side alone.
  const std::vector<int32_t> rear_right =
      Wave(SoundFixture(Tones({0, 0, 0, 0, 0, 440}, 1)), 0, 1'000'000, 1);
  EXPECT_THAT(rear_right, ElementsAre(0, 0, testing::Gt(3000), testing::Lt(-3000)));
}

TEST(Waveform, RefusesBadArgumentsAndFilesWithoutSound) {
  const std::string path = SoundFixture(Tones({440}, 1));
  int32_t points[4];
  const auto wave = [&](const char* file, int64_t start, int64_t end, int count) {
    return qvVECreateAudioWavePoint(file, start, end, count, points);
  };
  // An interval must be longer than 1,000 us, so 1,001 is the shortest that passes.
  EXPECT_EQ(wave(path.c_str(), 0, 1001, 1), 1);
  // The range from INT64_MIN to INT64_MAX has a length that does not fit into 64 bits, and it must
  // be refused like the reversed one.
  for (const int result :
       {wave(path.c_str(), 0, 1000, 1), wave(path.c_str(), 0, 1'000'000, 0),
        wave(path.c_str(), 9000, 0, 1), wave(path.c_str(), INT64_MIN, INT64_MAX, 1),
        wave(nullptr, 0, 1'000'000, 1),
        qvVECreateAudioDBPoint(path.c_str(), 0, 1'000'000, 1, nullptr)}) {
    EXPECT_TRUE(FailsWith(result, TAVREL_ERROR_BAD_ARGUMENT));
  }
  EXPECT_TRUE(
      FailsWith(wave(NumberedVideo().c_str(), 0, 1'000'000, 1), TAVREL_ERROR_MEDIA_LIBRARY));
}

}  // namespace
}  // namespace tavrel::test
