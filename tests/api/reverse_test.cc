/*
 * Checks that a reverse job plays a recording backwards, with its sound, its settings and the
 * errors it reports. The inputs make the output easy to judge: FrameNumbers reads back a number
 * drawn in the frames, and the tones and beeps lie at known times. Reverse in the fixture sets
 * both paths and encodes, using whatever the test has set on the job by then. Settings outlast an
 * encode, so a second run in one test starts from those of the first. Times are in microseconds,
 * and a frame at 25 frames a second lasts 40,000.
 */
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

// GoogleTest builds a new fixture for each test, so neither a setting nor a stop request passes
// from one test to the next.
class ReverseTest : public testing::Test {
 protected:
  // This body runs before the members are destroyed, so the job is closed while dir_ still exists.
  ~ReverseTest() override { qvVEMediaReverseClose(job_); }

  // Returns what the encode returned, for the caller to judge. Setting the paths has to succeed
  // even when the input is missing, since only the encode reports that. Runs under the same name
  // write to the same path, so output_ has to be examined before the next call.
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
  // The 50 frames at 60 a second last 0.83 s and come out at half the rate: 48, 46 and so on down
  // to 0, which makes 25 numbers.
  const std::pair<VideoRecipe, std::vector<int>> cases[] = {
      {{}, Sequence(49, 50, -1)},
      {{.frames = 1}, Sequence(0, 1, -1)},
      {{.fps = 30, .extension = ".mkv"}, Sequence(49, 50, -1)},
      {{.extension = ".ts", .sound = "sine=440"}, Sequence(49, 50, -1)},
      {{.fps = 60}, Sequence(48, 25, -2)},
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
  // At 25 frames a second the cut runs from the start of frame 12 to the start of frame 37. The
  // end is exclusive, so 36 comes out first and 12 last, 25 frames in all.
  qvVEMediaReverseSetCutTime(job_, 480'000, 1'480'000);
  qvVEMediaReverseSetMaxCacheSize(job_, 1);  // Less than a key-frame interval.
  qvVEMediaReverseSetOutputSize(job_, 161, 0);
  qvVEMediaReverseSetEnocdeThreads(job_, 2);
  qvVEMediaReverseSetVideoBitrate(job_, 700);
  const std::string input = NumberedVideo({.width = 384, .height = 216});
  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(FrameNumbers(output_), Sequence(36, 25, -1));
  // The encoder leaves its settings as text in the stream, which shows the bitrate that reached
  // it.
  EXPECT_THAT(ReadFile(output_), testing::HasSubstr("bitrate=700"));

  // A rate of 5 is raised to 8, so the cut of one second, still set from the first run, gives 8
  // frames. The width of 161 becomes the even 160, and the height of 0 keeps the source's 216.
  qvVEMediaReverseSetFps(job_, 5);
  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(Probe(output_, "stream=width,height,r_frame_rate,nb_frames"), "160,216,8/1,8");
}

TEST_F(ReverseTest, LooksAsTheSourceDoes) {
  VideoRecipe recipe{.frames = 2, .rotate = 90};
  recipe.options += " -vf scale=out_color_matrix=bt709 -colorspace bt709";
  const std::string input = NumberedVideo(recipe);
  ASSERT_EQ(Reverse(input), 1);
  const Image source = DecodeImage(input);
  // The last frame out is the source's first, the one to compare with the still taken from the
  // input.
  const Image reversed = DecodeFrames(output_).back();
  ASSERT_EQ(reversed.width, source.width);
  EXPECT_LT(MeanDifference(reversed, source), 3);
}

TEST_F(ReverseTest, ColourTagsThatFfmpegDoesNotKnowAreLeftUnsaid) {
  VideoRecipe recipe{.frames = 5, .extension = ".mkv"};
  recipe.options = "-c:v mpeg4 -colorspace bt709 -color_primaries bt709 -color_trc bt709";
  std::string bytes = ReadFile(NumberedVideo(recipe));
  // Matroska's matrix, transfer and primaries elements, each of one byte that says BT.709.
  for (const std::string element : {"\x55\xb1\x81\x01", "\x55\xba\x81\x01", "\x55\xbb\x81\x01"}) {
    const size_t at = bytes.find(element);
    ASSERT_NE(at, std::string::npos);
    // Two bytes of element ID and one of length come before the value, hence the offset of 3.
    bytes[at + 3] = static_cast<char>(200);
  }
  ASSERT_EQ(Reverse(WriteFile(dir_ / "damaged.mkv", bytes)), 1);
  EXPECT_EQ(FrameNumbers(output_), Sequence(4, 5, -1));
  EXPECT_EQ(Probe(output_, "stream=color_space,color_primaries,color_transfer"),
            "unknown,unknown,unknown");
}

TEST_F(ReverseTest, SoundHoldsEverySampleOfItsFramesOnce) {
  // The pitch rises all the time and the two channels differ, so a sample lost, doubled or put in
  // the wrong channel changes the result.
  VideoRecipe recipe{.frames = 45,
                     .fps = 9,
                     .extension = ".mov",
                     .sound = "aevalsrc='0.5*sin(3000*t+300*t*t)|0.2*sin(5000*t)':s=44100"};
  recipe.options += " -c:a pcm_s16le";
  const std::string input = NumberedVideo(recipe);
  qvVEMediaReverseSetCutTime(job_, 250'000, 4'750'000);
  // PCM in and FLAC out are both lossless, which is what allows the samples to be compared
  // exactly.
  ASSERT_EQ(Reverse(input, "lossless.flac"), 1);

  // The range rounds to 41 frames, and the sound is theirs.
  const Sound source = DecodeSound(input).Slice(0.25, 0.25 + 41.0 / 9);
  std::vector<int16_t> backwards;
  // The samples are interleaved in pairs. Only the order of the pairs is turned round, so left
  // stays left.
  for (size_t frame = source.Frames(); frame-- > 0;) {
    backwards.insert(backwards.end(), {source.samples[2 * frame], source.samples[2 * frame + 1]});
  }
  EXPECT_TRUE(DecodeSound(output_).samples == backwards);
}

// The cut start's frame is the last one out, and the sound ends with the cut start's sample.
TEST_F(ReverseTest, PictureAndSoundStayTogetherAndLastAlike) {
  // A beep through frames 75 to 79: played backwards, it begins as frame 79 does.
  const std::string input = NumberedVideo(
      {.frames = 150, .sound = "aevalsrc='0.5*sin(6283*t)*between(t,3,3.2)':s=44100"});
  // A cut of 2.99 s is 74.75 frames and rounds to 75, from 124 down to 50. A start at 2.01 s or
  // 1.99 s has frame 50, at 2.00 s, as its nearest, while the sound keeps to the exact start; the
  // offset is that difference of 0.01 s.
  const struct {
    int64_t start;
    int64_t end;
    int first;
    double offset;  // Where the cut start falls between frames, the picture can be nearer.
  } cases[] = {
      {2'000'000, 5'000'000, 124, 0},
      {2'000'000, 4'990'000, 124, 0},
      {2'010'000, 5'000'000, 124, 0.01},
      {1'990'000, 4'990'000, 124, -0.01},
  };
  for (const auto& [start, end, first, offset] : cases) {
    SCOPED_TRACE(testing::Message() << start << " to " << end);
    qvVEMediaReverseSetCutTime(job_, start, end);
    ASSERT_EQ(Reverse(input), 1);
    const std::vector<int> numbers = FrameNumbers(output_);
    EXPECT_EQ(numbers, Sequence(first, 75, -1));
    EXPECT_NEAR(std::stod(Probe(output_, "stream=duration", "v")), 3, 0.001);
    const Sound sound = DecodeSound(output_);
    EXPECT_NEAR(sound.Seconds(), 3, 1024.0 / 44'100);  // The encoder fills its last packet up.
    // Frame 79 is the 46th out, at 45 / 25 = 1.8 s. With a start at 2.01 s the beep's end, at 3.2
    // s in the source, is heard at 2.01 + 3 - 3.2 = 1.81 s.
    const auto flash = std::ranges::find(numbers, 79) - numbers.begin();
    EXPECT_NEAR(sound.Onsets().at(0), FrameTimes(output_).at(flash) + offset, 0.001);
  }
}

TEST_F(ReverseTest, LastFrameStandsWhileTheSoundRunsOn) {
  for (const char* extension : {".mp4", ".mkv"}) {
    const std::string input = FfmpegFixture(
        extension, "-i " + Quote(NumberedVideo({.frames = 10})) +
                       " -f lavfi -i sine=d=1 -c:v copy -c:a flac -strict experimental");
    ASSERT_EQ(Reverse(input), 1);
    const std::vector<int> numbers = FrameNumbers(output_);
    // The picture lasts 0.4 s and the sound 1 s. Backwards, the 0.6 s of sound without a picture
    // come first, so frame 9 stands for those 15 frames and then its own.
    EXPECT_NEAR(static_cast<double>(std::ranges::count(numbers, 9)), 16, 1);
    EXPECT_EQ(std::vector(numbers.end() - 10, numbers.end()), Sequence(9, 10, -1));
  }
}

TEST_F(ReverseTest, StopFromAnotherThreadLeavesAFileThatPlays) {
  const std::string input = NumberedVideo({.frames = 250, .sound = "sine=440"});
  auto run = std::async(std::launch::async, [&] { return Reverse(input); });
  // Waits until some frames are written, or until the run has ended, so that a failed encode
  // cannot hang the test. The wait of 200 microseconds also keeps the loop from spinning.
  while (qvVEMediaReverseGetProgress(job_) < 5 &&
         run.wait_for(std::chrono::microseconds(200)) == std::future_status::timeout) {
  }
  EXPECT_EQ(qvVEMediaReverseStop(job_), 1);
  // output_ is assigned on the other thread, so it may be read only once get() has joined the run.
  ASSERT_EQ(run.get(), 1);
  const std::vector<int> numbers = FrameNumbers(output_);
  ASSERT_GE(numbers.size(), 12u);
  EXPECT_EQ(std::vector(numbers.begin(), numbers.begin() + 12), Sequence(249, 12, -1));
  EXPECT_NEAR(DecodeSound(output_).Seconds(), static_cast<double>(numbers.size()) / 25, 0.15);

  // The stop request stays with the job: another encode still succeeds, but ends after a single
  // frame with its progress at 0.
  ASSERT_EQ(Reverse(input), 1);
  EXPECT_EQ(DecodeFrames(output_).size(), 1u);
  EXPECT_EQ(qvVEMediaReverseGetProgress(job_), 0);
}

TEST_F(ReverseTest, ReportsWhatWentWrong) {
  const std::string input = NumberedVideo();
  // No path has been set yet, so this has to come before the first call of Reverse.
  EXPECT_TRUE(FailsWith(qvVEMediaReverseEncode(job_), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseSetFps(job_, NAN), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseSetInputFile(job_, ""), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEMediaReverseStop(nullptr), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_EQ(qvVEMediaReverseGetProgress(nullptr), 0);
  EXPECT_TRUE(FailsWith(Reverse(dir_ / "missing.mp4"), TAVREL_ERROR_MEDIA_NOT_OPENED));
  EXPECT_TRUE(FailsWith(Reverse(SoundFixture(Tones({440}, 1))), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(Reverse(input, "missing/out.mp4"), TAVREL_ERROR_OUTPUT_SETUP));
  // The failed runs left no partial output behind. This has to be checked before the test writes
  // files of its own into the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  std::string bytes = ReadFile(input);
  const std::string own = WriteFile(dir_ / "own.mp4", bytes);
  // The output is the input file spelled another way, so comparing the two paths as text would not
  // catch it. The input has to survive unchanged.
  EXPECT_TRUE(FailsWith(Reverse(own, "./own.mp4"), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(ReadFile(own) == bytes);

  // On Linux each write to /dev/full fails as on a full disk, so the output opens and the error
  // comes only with the writing.
  std::filesystem::create_symlink("/dev/full", dir_ / "full.ts");
  EXPECT_TRUE(FailsWith(Reverse(input, "full.ts"), TAVREL_ERROR_WRITE));

  // Overwrites the coded data alone: it begins after the name of the mdat box and stops before the
  // four bytes of size that precede "moov". The index stays whole, so the file opens and fails
  // only in decoding. This relies on moov lying behind mdat.
  std::fill(&bytes[bytes.find("mdat") + 4], &bytes[bytes.rfind("moov") - 4], '\xFF');
  EXPECT_TRUE(FailsWith(Reverse(WriteFile(dir_ / "damaged.mp4", bytes)), TAVREL_ERROR_DECODING));
  EXPECT_LT(qvVEMediaReverseGetProgress(job_), 100);
}

}  // namespace
}  // namespace tavrel::test
