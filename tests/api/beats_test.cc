/*
 * Checks beat detection by analysing generated sound whose beats are known in advance. The fixture
 * holds one analyser handle; Analyse gives it a file and a range and runs it, and Times then reads
 * the beats for a given ratio. Results add up on a handle, so a test that wants a fresh count
 * calls Restart first.
 */
#include <gmock/gmock.h>
#include <tavrel/tavrel.h>

#include <cmath>
#include <random>

#include "support/files.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

/// Four seconds with a burst of noise at 0.25 s, 0.75 s and so on; every second one is quieter. The
/// other channels hold steady noise.
std::string ClickTrack(int channels, int rate) {
  Sound sound{channels, rate, {}};
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int frame = 0; frame < 4 * rate; ++frame) {
    const double in_second = static_cast<double>(frame % rate) / rate;
    // Age is the time since the latest burst and is negative before 0.25 s, where the level is 0.
    // A burst starts at level 1, or 0.3 for the one at 0.75 s, and falls to 37% of that within 3
    // ms.
    const double age = in_second - (in_second < 0.75 ? 0.25 : 0.75);
    const double level = age < 0 ? 0 : std::exp(-age / 0.003) * (in_second < 0.75 ? 1 : 0.3);
    for (int channel = 0; channel < channels; ++channel) {
      const double noise = static_cast<double>(random() % 40'000) - 20'000;
      sound.samples.push_back(static_cast<int16_t>(channel == 0 ? noise * level : noise));
    }
  }
  return SoundFixture(sound);
}

class Beats : public testing::Test {
 protected:
  ~Beats() override { EXPECT_EQ(apiCloseCaDence(beats_), 1); }

  void Analyse(const std::string& path, int64_t start = 0, int64_t end = 0) {
    ASSERT_EQ(apiCaDenceSetFilePath(beats_, path.c_str(), start, end), 1);
    ASSERT_EQ(apiCaDenceAnlay(beats_), 1);
  }

  void Restart() {
    apiCloseCaDence(beats_);
    beats_ = apiCreateCaDence();
  }

  std::vector<float> Times(double ratio) {
    // The first call asks for the count alone and the second fills a vector of that size. Starting
    // at -1 keeps a call that leaves the count untouched from passing as "no beats".
    int32_t count = -1;
    EXPECT_EQ(apiCaDenceGetTime(beats_, ratio, &count, nullptr), 1);
    std::vector<float> times(count);
    if (count > 0) {
      EXPECT_EQ(apiCaDenceGetTime(beats_, ratio, nullptr, times.data()), 1);
    }
    return times;
  }

  TavrelBeats* beats_ = apiCreateCaDence();
};

/// `count` times from 0.25 s on, each within one analysis frame.
auto AreEvery(float step, int count, int rate) {
  std::vector<float> times;
  for (int i = 0; i < count; ++i) times.push_back(0.25F + step * static_cast<float>(i));
  // The tolerance is 1024 samples, about 23 ms at 44,100 Hz and 46 ms at 22,050 Hz.
  return testing::Pointwise(testing::FloatNear(1024.0F / static_cast<float>(rate)), times);
}

TEST_F(Beats, AreTheClicksOfTheFirstChannel) {
  for (const auto& [channels, rate] :
       {std::pair{1, 44'100}, {2, 22'050}, {6, 44'100}, {3, 32'000}}) {
    Restart();
    Analyse(ClickTrack(channels, rate));
    // Four seconds hold eight bursts. A ratio of 0.1 keeps them all, while 0.6 drops those at
    // level 0.3 and leaves four, one second apart.
    EXPECT_THAT(Times(0.1), AreEvery(0.5F, 8, rate)) << channels;
    EXPECT_THAT(Times(0.6), AreEvery(1, 4, rate)) << channels;
    EXPECT_EQ(Times(1).size(), 1);
    EXPECT_EQ(Times(-1).size(), 1);
  }
}

TEST_F(Beats, CountFromTheRangesStartAndLaterRangesFollowOn) {
  // The range from 1 s to 3 s holds the bursts at 1.25, 1.75, 2.25 and 2.75 s, reported as 0.25 to
  // 1.75 s.
  Analyse(ClickTrack(1, 44'100), 1'000'000, 3'000'000);
  EXPECT_THAT(Times(0.1), AreEvery(0.5F, 4, 44'100));
  // The second range is placed after the two seconds already analysed, so its bursts at 0.25 and
  // 0.75 s become 2.25 and 2.75 s.
  Analyse(ClickTrack(2, 48'000), 0, 1'000'000);
  EXPECT_THAT(Times(0.1), AreEvery(0.5F, 6, 44'100));
}

/// Eight seconds of a beat at 48 kHz: a low drum every half second, a hi-hat between and a chord
/// throughout, resampled to `rate`.
std::string Music(int rate) {
  // The inner quotes keep the commas of the expression from being read as separators between
  // filters.
  const std::string music =
      "aevalsrc='0.5*sin(6.283*(60+60*exp(-30*mod(t,0.5)))*t)*exp(-8*mod(t,0.5))"
      "+0.15*(2*random(0)-1)*exp(-60*mod(t+0.25,0.5))"
      "+0.05*sin(6.283*262*t)+0.05*sin(6.283*330*t)+0.05*sin(6.283*392*t)':s=48000:d=8";
  return FfmpegFixture(".wav", "-f lavfi -i " + Quote(music) + " -ar " + std::to_string(rate));
}

TEST_F(Beats, AreTheSameAtEveryRate) {
  Analyse(Music(44'100));
  const std::vector<float> beats = Times(0.3);
  for (const int rate : {48'000, 96'000, 192'000}) {
    Restart();
    Analyse(Music(rate));
    // One millisecond is far less than an analysis frame, so the beats must fall on the same
    // frames whatever the file's rate.
    EXPECT_THAT(Times(0.3), testing::Pointwise(testing::FloatNear(1e-3F), beats)) << rate;
  }
}

TEST_F(Beats, AreNoneInSilenceOrInLessThanASecond) {
  // These 0.9 s do contain two bursts; it is the short range that leaves the result empty.
  Analyse(ClickTrack(1, 44'100), 0, 900'000);
  EXPECT_THAT(Times(0.1), testing::IsEmpty());
  Restart();
  Analyse(SoundFixture(Tones({0}, 2)));
  EXPECT_THAT(Times(0.5), testing::IsEmpty());
}

TEST_F(Beats, RefuseCallsOutOfOrderAndUnfitFiles) {
  constexpr auto kBad = TAVREL_ERROR_BAD_ARGUMENT;
  float time = 0;
  EXPECT_TRUE(FailsWith(apiCaDenceAnlay(beats_), kBad));
  EXPECT_TRUE(FailsWith(apiCaDenceAnlay(nullptr), kBad));
  EXPECT_TRUE(FailsWith(apiCaDenceGetTime(beats_, 0.5, nullptr, &time), kBad));
  EXPECT_TRUE(FailsWith(apiCaDenceSetFilePath(beats_, nullptr, 0, 0), kBad));
  EXPECT_TRUE(FailsWith(apiCaDenceSetFilePath(beats_, NumberedVideo().c_str(), 0, 0),
                        TAVREL_ERROR_MEDIA_LIBRARY));
  // A rate of 4000 Hz is accepted with the path and refused only by the analysis.
  EXPECT_EQ(apiCaDenceSetFilePath(beats_, ClickTrack(1, 4000).c_str(), 0, 0), 1);
  EXPECT_TRUE(FailsWith(apiCaDenceAnlay(beats_), kBad));

  Analyse(ClickTrack(1, 44'100));
  // A finished analysis can't be run again until another path has been set.
  EXPECT_TRUE(FailsWith(apiCaDenceAnlay(beats_), kBad));
  EXPECT_TRUE(FailsWith(apiCaDenceGetTime(beats_, NAN, nullptr, nullptr), kBad));
  EXPECT_EQ(apiCloseCaDence(nullptr), 1);
}

}  // namespace
}  // namespace tavrel::test
