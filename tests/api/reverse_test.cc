#include <gmock/gmock.h>
#include <tavrel/tavrel.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>

#include "support/files.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// From `first` down, and the last frame three times more.
std::vector<int> Countdown(int first, int count, int step = 1) {
  std::vector<int> numbers = Sequence(first, count, -step);
  numbers.insert(numbers.end(), 3, numbers.back());
  return numbers;
}

class ReverseTest : public testing::Test {
 protected:
  ~ReverseTest() override { qvVEMediaReverseClose(job_); }

  int Reverse(const std::string& input, const std::string& name = "out.mp4") {
    output_ = dir_ / name;
    EXPECT_EQ(qvVEMediaReverseSetInputFile(job_, input.c_str()), 1);
    EXPECT_EQ(qvVEMediaReverseSetOutputPath(job_, output_.c_str()), 1);
    return qvVEMediaReverseEncode(job_);
  }

  TempDir dir_;
  std::string output_;
  TavrelReverse* job_ = qvVEMediaReverseCreate();
};

TEST_F(ReverseTest, CountsDown) {
  const std::pair<VideoRecipe, std::vector<int>> cases[] = {
      {{}, Countdown(49, 50)},
      {{.frames = 1}, Countdown(0, 1)},
      {{.fps = 30, .extension = ".mkv"}, Countdown(49, 50)},
      {{.extension = ".ts", .sound = "sine=440"}, Countdown(49, 50)},
      {{.fps = 60}, Countdown(48, 25, 2)},
  };
  for (const auto& [recipe, numbers] : cases) {
    SCOPED_TRACE(testing::Message() << recipe.fps << recipe.extension);
    ASSERT_EQ(Reverse(NumberedVideo(recipe)), 1);
    EXPECT_EQ(qvVEMediaReverseGetProgress(job_), 100);
    EXPECT_EQ(FrameNumbers(output_), numbers);
    EXPECT_EQ(Probe(output_, "stream=codec_type"), recipe.sound.empty() ? "video" : "video\naudio");
  }
}

TEST_F(ReverseTest, AppliesItsSettings) {
  qvVEMediaReverseSetCutTime(job_, 480'000, 1'480'000);
  qvVEMediaReverseSetMaxCacheSize(job_, 1);  // Less than a key-frame interval.
  qvVEMediaReverseSetOutputSize(job_, 161, 0);
  qvVEMediaReverseSetEnocdeThreads(job_, 2);
  qvVEMediaReverseSetVideoBitrate(job_, 700);
  const std::string input = NumberedVideo({.width = 384, .height = 216});
  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(FrameNumbers(output_), Countdown(36, 25));
  EXPECT_THAT(ReadFile(output_), testing::HasSubstr("bitrate=700"));

  qvVEMediaReverseSetFps(job_, 5);
  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(Probe(output_, "stream=width,height,r_frame_rate,nb_frames"), "160,216,8/1,11");
}

TEST_F(ReverseTest, LooksAsTheSourceDoes) {
  VideoRecipe recipe{.frames = 2, .rotate = 90};
  recipe.options += " -vf scale=out_color_matrix=bt709 -colorspace bt709";
  const std::string input = NumberedVideo(recipe);
  ASSERT_EQ(Reverse(input), 1);
  const Image source = DecodeImage(input);
  const Image reversed = DecodeFrames(output_).back();
  ASSERT_EQ(reversed.width, source.width);
  EXPECT_LT(MeanDifference(reversed, source), 3);
}

TEST_F(ReverseTest, SoundHoldsEverySampleOfTheRangeOnce) {
  VideoRecipe recipe{.frames = 45,
                     .fps = 9,
                     .extension = ".mov",
                     .sound = "aevalsrc='0.5*sin(3000*t+300*t*t)|0.2*sin(5000*t)':s=44100"};
  recipe.options += " -c:a pcm_s16le";
  const std::string input = NumberedVideo(recipe);
  qvVEMediaReverseSetCutTime(job_, 250'000, 4'750'000);
  ASSERT_EQ(Reverse(input, "lossless.flac"), 1);

  const Sound source = DecodeSound(input).Slice(0.25, 4.75);
  std::vector<int16_t> backwards;
  for (size_t frame = source.Frames(); frame-- > 0;) {
    backwards.insert(backwards.end(), {source.samples[2 * frame], source.samples[2 * frame + 1]});
  }
  EXPECT_TRUE(DecodeSound(output_).samples == backwards);
}

TEST_F(ReverseTest, LastFrameStandsWhileTheSoundRunsOn) {
  for (const char* extension : {".mp4", ".mkv"}) {
    const std::string input = FfmpegFixture(
        extension, "-i " + Quote(NumberedVideo({.frames = 10})) +
                       " -f lavfi -i sine=d=1 -c:v copy -c:a flac -strict experimental");
    ASSERT_EQ(Reverse(input), 1);
    const std::vector<int> numbers = FrameNumbers(output_);
    EXPECT_NEAR(static_cast<double>(std::ranges::count(numbers, 9)), 16, 1);
    EXPECT_EQ(std::vector(numbers.end() - 13, numbers.end()), Countdown(9, 10));
  }
}

TEST_F(ReverseTest, StopFromAnotherThreadLeavesAFileThatPlays) {
  const std::string input = NumberedVideo({.frames = 250, .sound = "sine=440"});
  auto run = std::async(std::launch::async, [&] { return Reverse(input); });
  while (qvVEMediaReverseGetProgress(job_) < 5 &&
         run.wait_for(std::chrono::microseconds(200)) == std::future_status::timeout) {
  }
  EXPECT_EQ(qvVEMediaReverseStop(job_), 1);
  ASSERT_EQ(run.get(), 1);
  const std::vector<int> numbers = FrameNumbers(output_);
  ASSERT_GE(numbers.size(), 12u);
  EXPECT_EQ(std::vector(numbers.begin(), numbers.begin() + 12), Sequence(249, 12, -1));
  EXPECT_NEAR(DecodeSound(output_).Seconds(), static_cast<double>(numbers.size()) / 25, 0.15);

  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(DecodeFrames(output_).size(), 1u);
  EXPECT_EQ(qvVEMediaReverseGetProgress(job_), 0);
}

TEST_F(ReverseTest, ReportsWhatWentWrong) {
  const std::string input = NumberedVideo();
  EXPECT_TRUE(FailsWith(qvVEMediaReverseEncode(job_), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseSetFps(job_, NAN), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseSetInputFile(job_, ""), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseStop(nullptr), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_EQ(qvVEMediaReverseGetProgress(nullptr), 0);
  EXPECT_TRUE(FailsWith(Reverse(dir_ / "missing.mp4"), TAVREL_ERROR_MEDIA_NOT_OPENED));
  EXPECT_TRUE(FailsWith(Reverse(SoundFixture(Tones({440}, 1))), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(Reverse(input, "missing/out.mp4"), TAVREL_ERROR_OUTPUT_SETUP));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  std::string bytes = ReadFile(input);
  const std::string own = WriteFile(dir_ / "own.mp4", bytes);
  EXPECT_TRUE(FailsWith(Reverse(own, "./own.mp4"), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(ReadFile(own) == bytes);

  std::filesystem::create_symlink("/dev/full", dir_ / "full.ts");
  EXPECT_TRUE(FailsWith(Reverse(input, "full.ts"), TAVREL_ERROR_WRITE));

  std::fill(&bytes[bytes.find("mdat") + 4], &bytes[bytes.rfind("moov") - 4], '\xFF');
  EXPECT_TRUE(FailsWith(Reverse(WriteFile(dir_ / "damaged.mp4", bytes)), TAVREL_ERROR_DECODING));
  EXPECT_LT(qvVEMediaReverseGetProgress(job_), 100);
}

}  // namespace
}  // namespace tavrel::test
