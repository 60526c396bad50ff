/*
 * Joins short generated clips through the library's C calls and checks the written file by
 * decoding it again. The fixture holds one join handle, one output path and one temporary
 * directory: Join makes a fresh handle, adds the clips and runs it, then ExpectFrames reads the
 * output back. The pictures carry numbers and the sound beeps at known times, so a lost, repeated
 * or shifted part shows as a wrong number or onset. The two tests that stop a join call Add and
 * MediaJoinStart themselves, as they act between those calls or during the second.
 */
#include <gmock/gmock.h>
#include <tavrel/tavrel.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>

#include "support/files.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

// Frame n of a clip at 25 frames a second starts at n * kFrameUs, so a cut at 77 * kFrameUs falls
// on frame 77.
constexpr int64_t kFrameUs = 40'000;
// The same length in seconds, for times read back from a file. It must change together with
// kFrameUs.
constexpr double kFrameSeconds = 0.04;
// A beep 0.2 s into every second.
constexpr const char* kBeeps = "aevalsrc='0.5*sin(6283*t)*between(mod(t,1),0.2,0.3)':s=44100";

// A file and the range to take from it, in microseconds. An end of 0 means the end of the file, so
// a Clip made from a path alone takes the whole file.
struct Clip {
  std::string path;
  int64_t start = 0;
  int64_t end = 0;
};

class JoinTest : public testing::Test {
 protected:
  // The body runs before the members are destroyed, so the join is closed while dir_ still exists.
  ~JoinTest() override { MediaJoinClose(join_); }

  void Add(const std::vector<Clip>& clips) {
    // A join gathers the clips it is given, so each list needs a new one. The first call closes a
    // null handle, and the result of the close is not looked at.
    MediaJoinClose(join_);
    join_ = MediaJoinCreate();
    for (const Clip& clip : clips) {
      // Adding succeeds even for a path where no file exists; such a clip is reported by
      // MediaJoinStart.
      EXPECT_EQ(MediaJoinAddMediaClip(join_, clip.path.c_str(), clip.start, clip.end), 1);
    }
  }

  int Join(const std::vector<Clip>& clips, const std::string& name = "out.mp4") {
    Add(clips);
    // Set before the start, as the checks that follow a join read the file from output_.
    output_ = dir_ / name;
    return MediaJoinStart(join_, output_.c_str());
  }

  void ExpectFrames(const std::vector<int>& numbers) {
    EXPECT_EQ(FrameNumbers(output_), numbers);
    const std::vector<double> times = FrameTimes(output_);
    // Times count from the first frame, so a container that starts its clock later than 0 passes
    // too. Errors do not add up unseen: frame 49 must lie within 2 ms of 1.96 s.
    for (size_t n = 0; n < times.size(); ++n) {
      ASSERT_NEAR(times[n] - times[0], static_cast<double>(n) * kFrameSeconds, 0.002) << n;
    }
  }

  TempDir dir_;
  std::string output_;
  TavrelJoin* join_ = nullptr;
};

TEST_F(JoinTest, HoldsEveryFrameInEveryContainer) {
  const std::pair<const char*, const char*> containers[] = {
      {".mp4", ".mp4"}, {".mkv", ".mp4"}, {".mp4", ".mkv"}, {".ts", ".mp4"}, {".mp4", ".ts"}};
  for (const auto& [from, to] : containers) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    std::vector<Clip> clips;
    // The second clip goes on counting at 25, so the joined file must show 0 to 49 without a gap
    // or a repeat.
    for (const int first : {0, 25}) {
      VideoRecipe recipe{.frames = 25, .first_number = first, .extension = from, .sound = kBeeps};
      // Names the sound codec, since ffmpeg's default differs between containers and MP4, Matroska
      // and transport streams are mixed here.
      recipe.options += " -c:a aac";
      clips.push_back({NumberedVideo(recipe)});
    }
    ASSERT_EQ(Join(clips, std::string("out") + to), 1);
    EXPECT_EQ(MediaJoinGetProgress(join_), 100);
    ExpectFrames(Sequence(0, 50));
    const std::vector<double> beeps = DecodeSound(output_).Onsets();
    ASSERT_EQ(beeps.size(), 2u);
    // Each clip lasts 1 s and beeps at 0.2 s, so the onsets are 1 s apart if the second clip's
    // sound starts with its picture.
    EXPECT_NEAR(beeps[1] - beeps[0], 1, 0.013);
  }
}

// The sound is decoded end to end, as players that ignore gaps and overlaps do.
TEST_F(JoinTest, SoundStaysInStepOverManyClips) {
  // A clip of 11 frames lasts 0.44 s, or 19,404 samples, which is no whole number of 1024-sample
  // AAC packets. Rounding each clip up to 19 packets would add 52 samples a time, about 46 ms by
  // the last clip, well over the tolerance.
  constexpr int kClips = 40;
  ASSERT_EQ(Join(std::vector<Clip>(kClips, {NumberedVideo({.frames = 11, .sound = kBeeps})})), 1);
  std::vector<double> beeps;
  // A clip is too short to reach its second beep at 1.2 s, so there is one onset per clip: 0.2,
  // 0.64, 1.08 and so on.
  for (int n = 0; n < kClips; ++n) beeps.push_back(0.2 + n * 11 * kFrameSeconds);
  EXPECT_THAT(DecodeSound(output_).Onsets(), Pointwise(DoubleNear(0.013), beeps));
  // Unlike ExpectFrames this checks the absolute time: the last of 440 frames is shown at 17.56 s.
  EXPECT_NEAR(FrameTimes(output_).back(), (kClips * 11 - 1) * kFrameSeconds, 1e-4);
}

TEST_F(JoinTest, ClipsFromDifferentEncoderSettingsAllDecode) {
  const std::string plain = "-c:v libx264 -preset ultrafast -crf 12 -pix_fmt yuv420p";
  // The outer clips share one set of options and the middle one has another, so the decoder has to
  // switch settings and switch back.
  ASSERT_EQ(Join({{NumberedVideo({.frames = 10, .options = plain})},
                  {NumberedVideo({.frames = 15, .first_number = 10})},
                  {NumberedVideo({.frames = 10, .first_number = 25, .options = plain})}}),
            1);
  ExpectFrames(Sequence(0, 35));
}

TEST_F(JoinTest, RangesWidenToWhatTheirFramesNeed) {
  for (const char* extension : {".mp4", ".mkv", ".ts"}) {
    SCOPED_TRACE(extension);
    // In each dozen, frames 0 (the key frame), 3, 6, 9 and 11 are what the others are made from.
    const std::string clip = NumberedVideo(
        {.frames = 100,
         .extension = extension,
         .options =
             "-c:v libx264 -bf 2 -b_strategy 0 -g 12 -sc_threshold 0 -pix_fmt yuv420p -c:a aac",
         .sound = kBeeps});
    // Frames 77 to 83 need the key frame 72, which gives 72 to 83. The second range starts at 8 s
    // in a clip of 4 s and adds nothing, yet the join succeeds. Frames 27 to 31 need the key frame
    // 24 before them and, for frame 31, frame 33 after it, which gives 24 to 33.
    ASSERT_EQ(Join({{clip, 77 * kFrameUs, 84 * kFrameUs},
                    {clip, 200 * kFrameUs, 0},
                    {clip, 27 * kFrameUs, 32 * kFrameUs}}),
              1);
    std::vector<int> numbers = Sequence(72, 12);
    std::ranges::copy(Sequence(24, 10), std::back_inserter(numbers));
    ExpectFrames(numbers);
    // The beeps are at frames 80 and 30.
    EXPECT_THAT(DecodeSound(output_).Onsets(),
                Pointwise(DoubleNear(0.013), {8 * kFrameSeconds, 18 * kFrameSeconds}));
  }
}

// Transport streams and Matroska files show their first picture a few milliseconds after their
// sound starts. A cut counts from that picture, as a clip's does, so one at a key frame begins with
// it.
TEST_F(JoinTest, CutsCountFromTheFirstPicture) {
  for (const char* extension : {".ts", ".mkv", ".mp4"}) {
    SCOPED_TRACE(extension);
    const std::string clip = NumberedVideo({.extension = extension, .sound = kBeeps});
    // Frame 12 is a key frame, so the range needs no widening and exactly 24 frames are expected.
    // Counting from the start of the sound instead would move the cut off that frame.
    ASSERT_EQ(Join({{clip, 12 * kFrameUs, 36 * kFrameUs}}), 1);
    ExpectFrames(Sequence(12, 24));
    // The beep at 1.2 s.
    EXPECT_THAT(DecodeSound(output_).Onsets(),
                Pointwise(DoubleNear(0.013), {1.2 - 12 * kFrameSeconds}));
  }
}

/// How far the sound of a beep is ahead of `frame`, which it comes with, in seconds, as players
/// hear it that play the sound end to end from its start.
double SoundLead(const std::string& path, int frame, size_t beep) {
  // The frame is looked up by the number in its picture, as its position changes with the cut. A
  // number that is not there gives the position past the end, and at() throws.
  const std::vector<int> numbers = FrameNumbers(path);
  const auto shown = static_cast<size_t>(std::ranges::find(numbers, frame) - numbers.begin());
  return FrameTimes(path).at(shown) - DecodeSound(path).Onsets().at(beep);
}

TEST_F(JoinTest, ACutStartKeepsTheSoundWithinHalfAPacketOfItsPicture) {
  const struct {
    const char* extension;
    const char* options;
    double half_packet;
  } cases[] = {
      {".mkv", "-c:a libvorbis", 512.0 / 44'100},
      {".webm", "-c:v libvpx -c:a libvorbis", 512.0 / 44'100},
      {".mkv", "-c:a libopus", 0.01},
      {".mp4", "-c:a aac", 512.0 / 44'100},
  };
  for (const auto& [extension, options, half_packet] : cases) {
    SCOPED_TRACE(options);
    // Later options win in ffmpeg, so the libvpx of the WebM case replaces the libx264 named here.
    const std::string clip = NumberedVideo(
        {.frames = 100,
         .extension = extension,
         .options = std::string("-c:v libx264 -g 12 -sc_threshold 0 -pix_fmt yuv420p ") + options,
         .sound = kBeeps});
    // The clip's own lead is the yardstick, so an offset that its encoder or container brings
    // along is not blamed on the join. Beep 3 is the one at 3.2 s, frame 80.
    const double lead = SoundLead(clip, 80, 3);
    // Each copy begins at the key frame before the cut, and its first beep comes with the frame.
    for (const auto& [start, beep_frame] : {std::pair{5, 5}, {29, 30}, {53, 55}, {77, 80}}) {
      SCOPED_TRACE(start);
      // A start at frame 29 is moved back to the key frame 24, at 0.96 s. The beep at 0.2 s is
      // behind it, so beep 0 of the copy is the one at frame 30.
      ASSERT_EQ(Join({{clip, start * kFrameUs, 0}}, std::string("out") + extension), 1);
      EXPECT_NEAR(SoundLead(output_, beep_frame, 0), lead, half_packet);
    }
  }
}

TEST_F(JoinTest, SplicesHevcAtOpenGroups) {
  for (const char* extension : {".mp4", ".ts"}) {
    const std::string clip =
        NumberedVideo({.frames = 36,
                       .extension = extension,
                       .options = "-c:v libx265 -preset ultrafast -pix_fmt yuv420p "
                                  "-x265-params log-level=none:keyint=12:open-gop=1"});
    // Pictures shown just before an open group's key frame can be stored after it and lean on the
    // group before. At the splice that group is missing, so frames 22 and 23 must not turn up
    // between 35 and 24.
    ASSERT_EQ(Join({{clip}, {clip, 24 * kFrameUs}}), 1);
    std::vector<int> numbers = Sequence(0, 36);
    std::ranges::copy(Sequence(24, 12), std::back_inserter(numbers));
    ExpectFrames(numbers);
  }
}

TEST_F(JoinTest, EndsWithTheShorterStreamAndKeepsOnlyCommonKinds) {
  const std::string short_sound = NumberedVideo({.sound = "sine=440:d=0.96", .rotate = 90});
  // The sound of the first clip ends at 0.96 s, which leaves 24 of its 50 frames, and the second
  // adds 5. The second has no sound, so the output has none either, though the first clip's sound
  // still set its length. The end at 1000 s is cut to what the file holds.
  ASSERT_EQ(Join({{short_sound, 0, 1'000'000'000}, {NumberedVideo({.frames = 5})}}), 1);
  EXPECT_EQ(Probe(output_, "stream=codec_type,nb_frames:stream_side_data=rotation"),
            "video,29,-90");

  const std::string tone = SoundFixture(Tones({440}, 1), ".m4a");
  ASSERT_EQ(Join({{tone, 250'000, 750'000}, {short_sound}}, "out.m4a"), 1);
  EXPECT_EQ(Probe(output_, "stream=codec_type"), "audio");
  // Half a second of the tone and 0.96 s of the other clip's sound make 1.46 s.
  EXPECT_NEAR(DecodeSound(output_).Seconds(), 1.46, 0.024);
}

TEST_F(JoinTest, BareFlacStatesItsWholeLengthAndNumbersItsFramesThrough) {
  Sound sound = Tones({440, 550}, 1.01);
  const Sound second = Tones({660, 770}, 2.5);
  ASSERT_EQ(Join({{SoundFixture(sound, ".flac")}, {SoundFixture(second, ".flac")}}, "out.flac"), 1);
  // The fixture for the first clip is written by now, so its samples can grow into the expected
  // result.
  std::ranges::copy(second.samples, std::back_inserter(sound.samples));
  EXPECT_EQ(Probe(output_, "stream=duration_ts"), std::to_string(sound.Frames()));
  // FLAC is lossless, so the samples must match exactly. EXPECT_TRUE keeps a failure from printing
  // them all.
  EXPECT_TRUE(DecodeSound(output_).samples == sound.samples);

  int64_t next_sample = 0;
  std::istringstream packets(Probe(output_, "packet=pts,duration"));
  char comma = 0;
  for (int64_t pts = 0, duration = 0; packets >> pts >> comma >> duration;
       next_sample += duration) {
    ASSERT_EQ(pts, next_sample);
  }
  // Also catches a loop that ended early, since no packets at all would pass the check inside it.
  EXPECT_EQ(next_sample, sound.Frames());
}

TEST_F(JoinTest, SoundMayDifferInAllThatItsDecoderNeedNotKnow) {
  struct Case {
    const char* extension;
    std::string options;
    const char* harmless;
    const char* harmful;
  };
  const Case cases[] = {
      {".m4a", "-c:a aac", "-b:a 32k", "-profile:a aac_main"},
      {".m4a", "-c:a alac", "-af volume=0.1 -sample_fmt s16p", "-sample_fmt s32p"},
      {".mka", "-c:a libvorbis -q:a 1", "-metadata title=Other", "-q:a 8"},
      {".flac", "-c:a flac", "-af volume=0.1 -sample_fmt s16", "-sample_fmt s32"},
      {".wma", "-c:a wmav2 -b:a 64k", "-af volume=0.1", "-b:a 128k"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options);
    const auto clip = [&](const char* more) {
      // `more` comes last so that it overrides an option of the case, as -q:a 8 does -q:a 1.
      return Clip{
          FfmpegFixture(test.extension, "-f lavfi -i sine=d=0.5 " + test.options + " " + more)};
    };
    const std::string name = std::string("out") + test.extension;
    EXPECT_EQ(Join({clip(""), clip(test.harmful)}, name), TAVREL_JOIN_CLIPS_DIFFER);
    ASSERT_EQ(Join({clip(""), clip(test.harmless)}, name), 1);
    // The first clip ends at 0.5 s, so this slice lies in the second one and shows that it decodes
    // with the first one's setup.
    EXPECT_NEAR(DecodeSound(output_).Slice(0.6, 0.9).Pitch(), 440, 5);
  }
}

TEST_F(JoinTest, StoppedJoinPlays) {
  Add({{NumberedVideo({.sound = kBeeps})}, {NumberedVideo({.sound = kBeeps})}});
  // A stop ahead of the start is remembered: the start still succeeds, but writes a single frame
  // and a little sound.
  EXPECT_EQ(MediaJoinStop(join_), 1);
  ASSERT_EQ(MediaJoinStart(join_, (dir_ / "out.mp4").c_str()), 1);
  EXPECT_EQ(FrameNumbers(dir_ / "out.mp4"), Sequence(0, 1));
  EXPECT_GT(DecodeSound(dir_ / "out.mp4").Seconds(), 0);
  EXPECT_LT(MediaJoinGetProgress(join_), 100);
}

TEST_F(JoinTest, StopFromAnotherThreadKeepsWhatWasJoined) {
  constexpr int kClips = 40;
  constexpr int kFrames = 25;
  Add(std::vector<Clip>(kClips, {NumberedVideo({.frames = kFrames, .sound = kBeeps})}));
  output_ = dir_ / "out.ts";
  auto run = std::async(std::launch::async, [&] { return MediaJoinStart(join_, output_.c_str()); });
  // Waits until 7 percent are joined. The second condition ends the loop if the join returns
  // first, so a failed one cannot hang the test.
  while (MediaJoinGetProgress(join_) < 7 &&
         run.wait_for(std::chrono::microseconds(200)) == std::future_status::timeout) {
  }
  EXPECT_EQ(MediaJoinStop(join_), 1);
  ASSERT_EQ(run.get(), 1);

  // Only a join that is slower than the poll runs to its end.
  const std::vector<int> numbers = FrameNumbers(output_);
  // 7 percent of the 1000 frames are 70, the least that must be in the file after the stop.
  ASSERT_GE(numbers.size(), size_t{kClips * kFrames * 7 / 100});
  for (size_t n = 0; n < numbers.size(); ++n) ASSERT_EQ(numbers[n], n % kFrames) << n;
  EXPECT_NEAR(DecodeSound(output_).Seconds(), static_cast<double>(numbers.size()) * kFrameSeconds,
              0.15);
}

TEST_F(JoinTest, RefusesBeforeAnythingIsWritten) {
  const Clip clip{NumberedVideo({.sound = kBeeps})};
  const auto coded = [](const char* extension, const char* pixels) {
    const std::string x264 = "-c:v libx264 -preset veryfast -g 12 -c:a aac -pix_fmt ";
    return Clip{NumberedVideo({.extension = extension, .options = x264 + pixels, .sound = kBeeps})};
  };
  struct Case {
    std::vector<Clip> clips;
    const char* name;
    int code;
  };
  const Case cases[] = {
      {{}, "out.mp4", TAVREL_JOIN_NO_CLIP},
      {{clip, {dir_ / "missing.mp4"}}, "out.mp4", TAVREL_JOIN_CLIP_NOT_OPENED},
      {{{clip.path, 900'000, 300'000}}, "out.mp4", TAVREL_JOIN_NO_LENGTH},
      {{clip, {NumberedVideo({.width = 96})}}, "out.mp4", TAVREL_JOIN_CLIPS_DIFFER},
      {{clip, {NumberedVideo({.options = "-c:v mpeg4"})}}, "out.mp4", TAVREL_JOIN_CLIPS_DIFFER},
      {{clip, {NumberedVideo({.sound = "sine=r=8000"})}}, "out.mp4", TAVREL_JOIN_CLIPS_DIFFER},
      {{clip, {SoundFixture(Tones({440, 550}, 1), ".m4a")}}, "out.mp4", TAVREL_JOIN_CLIPS_DIFFER},
      // One stream keeps its depth and its chroma format throughout.
      {{clip, coded(".mp4", "yuv420p10le")}, "out.mp4", TAVREL_JOIN_CLIPS_DIFFER},
      {{coded(".mkv", "yuv420p10le"), coded(".mkv", "yuv420p")},
       "out.mkv",
       TAVREL_JOIN_CLIPS_DIFFER},
      {{coded(".ts", "yuv420p"), coded(".ts", "yuv422p")}, "out.ts", TAVREL_JOIN_CLIPS_DIFFER},
      {{coded(".mov", "yuv444p"), clip}, "out.mov", TAVREL_JOIN_CLIPS_DIFFER},
      {{clip}, "out.nonesuch", TAVREL_JOIN_UNKNOWN_CONTAINER},
      {{clip}, "out.png", TAVREL_JOIN_NOT_ONE_FILE},
      {{clip}, "missing/out.mp4", TAVREL_JOIN_OUTPUT_NOT_OPENED},
      {{clip}, "out.webm", TAVREL_JOIN_HEADER_NOT_WRITTEN},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Join(test.clips, test.name), test.code);
    // The fixtures lie outside dir_, so anything found here was left by the refused join, the rows
    // whose output cannot take a header included.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << test.code;
  }

  // Written after the loop, which expects an empty directory. The other spelling of the path below
  // must still be recognised as the input.
  const std::string own = WriteFile(dir_ / "own.mp4", ReadFile(clip.path));
  EXPECT_EQ(Join({clip, {own}}, "./own.mp4"), TAVREL_JOIN_OUTPUT_IS_INPUT);
  EXPECT_TRUE(ReadFile(own) == ReadFile(clip.path));
  EXPECT_EQ(MediaJoinStart(join_, ""), TAVREL_JOIN_BAD_OUTPUT_PATH);
  EXPECT_EQ(MediaJoinAddMediaClip(join_, nullptr, 0, 0), TAVREL_JOIN_BAD_CLIP);
  EXPECT_EQ(MediaJoinAddMediaClip(join_, own.c_str(), INT64_MIN, 0), TAVREL_JOIN_BAD_CLIP);
  EXPECT_EQ(MediaJoinClose(join_), 1);
  // The handle is stale by now and must give a code. The fixture's destructor closes it once more.
  EXPECT_EQ(MediaJoinGetProgress(join_), TAVREL_JOIN_BAD_HANDLE);
}

TEST_F(JoinTest, FullDeviceFails) {
  // MP4 and QuickTime fail as soon as their header is written.
  for (const std::string name : {"out.ts", "out.mp4", "out.mov"}) {
    // Opening /dev/full works and writing to it fails for lack of space, so the error arises
    // during the join and not at the opening.
    std::filesystem::create_symlink("/dev/full", dir_ / name);
    EXPECT_EQ(Join({{NumberedVideo()}}, name), TAVREL_JOIN_WRITE_FAILED) << name;
  }
}

}  // namespace
}  // namespace tavrel::test
