/*
 * Builds videos whose pictures carry their own frame number, plays them through projects, stills
 * and exports, and compares the numbers read back with those that the timing rules predict. Some
 * sources also beep as certain pictures appear, so that sound and picture can be measured against
 * each other. The expected numbers come either from plain arithmetic on frames or from the stamps
 * that ffprobe reports, which one helper turns into start times and another into the frame due at
 * an instant. Cuts, speed, repeat, windows and hiding are then tested on that footing.
 */
#include "api/project_support.h"

#include <cmath>
#include <cstring>

namespace tavrel::test {
namespace {

using testing::ElementsAre;

// Stands in an expected list for an instant at which no number is to be seen. It is negative, so
// it cannot be confused with picture 0.
constexpr int kNothing = -1;

std::string NumberedGif(int frames) {
  return NumberedVideo({.frames = frames, .extension = ".gif", .options = ""});
}

/// A beep 0.2 s into every second.
constexpr const char* kBeeps = "aevalsrc='0.5*sin(6283*t)*between(mod(t,1),0.2,0.3)':s=48000";

/// Beeps as the pictures numbered 5 and 30 appear, in a container that starts the picture a few
/// milliseconds after the sound.
std::string FlashingVideo(const std::string& extension, const std::string& codecs) {
  return NumberedVideo({.extension = extension, .options = codecs, .sound = kBeeps});
}

/// The times, on the file's clock, at which the pictures of 0.2 s and 1.2 s in a video of `fps`
/// frames a second appear.
std::vector<double> FlashTimes(const std::string& path, int fps = kFps) {
  // A container may start its clock above zero, so this start is taken off every stamp. The
  // results then compare with beep times, which also count from the file's start.
  const double start = std::stod(Probe(path, "format=start_time"));
  const std::vector<int> numbers = FrameNumbers(path);
  const std::vector<double> times = FrameTimes(path);
  std::vector<double> flashes;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // At 25 frames a second these are pictures 5 and 30, at 30 they are 6 and 36. The division is
    // in integers, so `fps` should be a multiple of 5 for the pictures to fall on 0.2 s and 1.2 s.
    const bool flash = numbers[i] == fps / 5 || numbers[i] == fps * 6 / 5;
    // An export may show one picture on several output frames in a row. Only the first of a run
    // counts, since that is when the flash appears.
    if (flash && (i == 0 || numbers[i - 1] != numbers[i])) flashes.push_back(times.at(i) - start);
  }
  return flashes;
}

/// The times, on the file's clock, at which beeps begin.
std::vector<double> BeepTimes(const std::string& path) {
  // A sample's position must equal its time. The resampler therefore fills the gap before late
  // sound, and gaps within it, with silence. Without `first_pts=0` a track that starts late would
  // seem to beep too early.
  const std::string bytes = RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) +
                                       " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 1 "
                                       "-ar 48000 -f s16le -");
  // One channel at 48,000 samples a second in 16 bits, which must agree with the `-ac`, `-ar` and
  // `-f` of the command above, as the bytes are copied in unconverted.
  Sound sound{1, 48'000, std::vector<int16_t>(bytes.size() / sizeof(int16_t))};
  std::memcpy(sound.samples.data(), bytes.data(), bytes.size());
  return sound.Onsets();
}

/// When each of `count` frames starts, in microseconds from the start of the file. A program stream
/// leaves its last frame without a stamp: it follows the one before by the same interval.
std::vector<int64_t> FrameStarts(const std::string& path, int count) {
  const double file_start = std::stod(Probe(path, "format=start_time"));
  std::vector<int64_t> starts;
  for (const double time : FrameTimes(path)) {
    starts.push_back(std::llround((time - file_start) * kSecond));
  }
  // Exactly one missing stamp is made up for; a larger shortfall stays, for the caller's check of
  // the count to catch. `count > 2` ensures that two starts exist to take an interval from. Starts
  // of 0, 40000 and 80000 with a count of 4 gain 2 * 80000 - 40000 = 120000.
  if (std::ssize(starts) == count - 1 && count > 2) {
    starts.push_back(2 * starts.back() - starts[starts.size() - 2]);
  }
  return starts;
}

/// The number of the frame that the frame rule shows at `time`: the last that starts less than
/// half a frame after it, half a frame being half of the source's own interval there, and no more
/// than half of `made`, the frame being made, where there is one.
int ShownAt(const std::vector<int64_t>& starts, int64_t time, int64_t made = 0) {
  // Frame 0 is the answer before any other frame is due, so an instant ahead of the first start
  // still shows a picture.
  int shown = 0;
  for (size_t next = 1; next < starts.size(); ++next) {
    const int64_t frame = made > 0 ? std::min(made, starts[next] - starts[next - 1])
                                   : starts[next] - starts[next - 1];
    // Doubling the distance avoids halving an odd interval. With starts 0 and 40000 and no `made`,
    // time 20000 gives 40000 >= 40000 and keeps frame 0, while 20001 gives 39998 and moves to
    // frame 1. With `made` at 33333 the change comes later: 23333 keeps frame 0 and 23334 shows
    // frame 1. The loop may stop at the first frame not yet due because starts ascend.
    if (2 * (starts[next] - time) >= frame) break;
    shown = static_cast<int>(next);
  }
  return shown;
}

// Multiplies before it divides, so that rounding does not add up from frame to frame: at 30 frames
// a second frame 1 is at 33333 and frame 3 at 100000, not 99999.
int64_t OutputFrameTime(int index, int fps) { return int64_t{index} * kSecond / fps; }

std::vector<int> Joined(std::vector<int> first, const std::vector<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Plays the same two seconds twice, once with the clip's own sound and once with the sound from a
// separate track, so both routes must line up with the picture.
TEST(ClipTiming, AVideoWhosePictureStartsLateShowsEachFrameOnTimeWithItsSound) {
  const std::string x264 = "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 -pix_fmt yuv420p";
  const std::string mpeg2 = "-c:v mpeg2video -q:v 2 -bf 2 -g 12";
  const std::pair<std::string, std::string> kinds[] = {
      {".ts", x264},
      {".mkv", x264},
      {".webm", "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -g 12 -auto-alt-ref 0"},
      {".mpg", mpeg2}};
  for (const auto& [extension, codecs] : kinds) {
    SCOPED_TRACE(extension);
    const std::string path = FlashingVideo(extension, codecs);
    Project project;
    Ok(qvVESetMediaCutTime(project.AddScene(path, 0, 2 * kSecond).clip, 0, 2 * kSecond));
    // The second clip's sound comes from a track of the same file.
    TavrelClip* muted = project.AddScene(path, 2 * kSecond, 4 * kSecond).clip;
    Ok(qvVESetMediaCutTime(muted, 0, 2 * kSecond));
    // With its own sound left on, the clip would play the beeps together with the track, and a
    // track out of place could not be told apart.
    Ok(qvVESetMediaMute(muted));
    ASSERT_NE(qvVEAddAudioMedia(project, path.c_str(), 1, 0, 2 * kSecond, 2 * kSecond, 4 * kSecond),
              nullptr);
    const std::string out = project.Export();
    EXPECT_EQ(FrameNumbers(out), Joined(Sequence(0, 50), Sequence(0, 50)));
    // Frame 51 is the second of the second clip, which starts at frame 50, so it shows picture 1
    // again.
    EXPECT_THAT(project.NumbersAt({1, 49, 51}), ElementsAre(1, 49, 1));

    TavrelMedia* media = MediaOpen(path.c_str());
    Image frame(kWidth, kHeight);
    // Times given to a still of the file count from where its picture begins at number 0, so one
    // frame in is picture 1 in spite of the late start.
    for (const auto& [time, number] : {std::pair{kFrame, 1}, {49 * kFrame, 49}}) {
      ASSERT_EQ(MediaSnapshot(media, time, kWidth, kHeight, frame.bgra.data(), 1), 1);
      EXPECT_EQ(ReadNumber(frame), number) << time;
    }
    MediaClose(media);

    // Each beep keeps the offset that it has in the file against its flash.
    const std::vector<double> flashes = FlashTimes(out);
    const std::vector<double> beeps = BeepTimes(out);
    // The offset is measured in the source instead of taken as zero, since the container itself
    // sets the picture a little apart from the sound. `at` throws if the source yields no flash or
    // no beep.
    const double offset = FlashTimes(path).at(0) - BeepTimes(path).at(0);
    // Two flashes in each of the two clips. The counts are asserted first because the loop pairs
    // the lists by index.
    ASSERT_EQ(flashes.size(), 4U);
    ASSERT_EQ(beeps.size(), flashes.size());
    for (size_t i = 0; i < beeps.size(); ++i) {
      EXPECT_NEAR(flashes[i] - beeps[i], offset, 0.001) << i;
    }
  }
}

TEST(ClipTiming, APhonesVariableRateClipKeepsEveryFrameInStepWithItsSound) {
  constexpr int kPhoneFps = 30;
  VideoRecipe recipe = JitteredVideo(".mp4", 120);
  recipe.sound = kBeeps;
  const std::string path = NumberedVideo(recipe);
  // Checks the premise of the test: the file states its clock as its base rate, so that figure
  // says nothing about how often pictures come.
  ASSERT_EQ(Probe(path, "stream=r_frame_rate", "v:0"), "90000/1");
  Project project;
  Ok(qvVESetFPS(project, kPhoneFps));
  project.AddScene(path, 0, 4 * kSecond);
  const std::string out = project.Export();
  EXPECT_EQ(FrameNumbers(out), Sequence(0, 120));

  // Each flash comes on the output frame nearest to it, and the sound stays where it was.
  const std::vector<double> flashes = FlashTimes(out, kPhoneFps);
  const std::vector<double> beeps = BeepTimes(out);
  const std::vector<double> source_flashes = FlashTimes(path, kPhoneFps);
  const std::vector<double> source_beeps = BeepTimes(path);
  // Only pictures 6 and 36 count as flashes, while the sound beeps once in each of the four
  // seconds. The loop therefore compares the first two beeps and leaves the others.
  ASSERT_EQ(flashes.size(), 2U);
  ASSERT_EQ(beeps.size(), 4U);
  for (size_t i = 0; i < flashes.size(); ++i) {
    // A flash at 0.207 s in the source is 6.21 output frames in, so it is expected on frame 6, at
    // 0.2 s. The picture may move by up to half an output frame, but the beep is held to its
    // source time.
    const double nearest_frame = std::round(source_flashes.at(i) * kPhoneFps) / kPhoneFps;
    EXPECT_NEAR(flashes[i] - beeps[i], nearest_frame - source_beeps.at(i), 0.001) << i;
  }
}

// One kind of file for the parameterised test: how to make it and, where needed, how its frames
// are spaced.
struct Shape {
  std::string name;
  VideoRecipe recipe;
  /// Where ffprobe cannot tell when the frames start, they start this often.
  int64_t frame_us = 0;

  // GoogleTest finds this by argument lookup and uses it to name each test, so a name must be
  // unique and hold only letters, digits and underscores.
  friend void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }
};

std::vector<Shape> Shapes() {
  const std::string x264 = "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 -pix_fmt yuv420p";
  const std::string vp8 =
      "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -g 12 -auto-alt-ref 0";
  const std::string mp4 = "-video_track_timescale 90000 " + x264;
  const std::string wmv2 = "-c:v wmv2 -q:v 2";
  // The list mixes even and uneven spacing over many containers. In `SixtyThenThirty` frame 59
  // starts at 59/60 s, frame 60 at 1 s and frame 61 at 1 + 1/30 s, so the interval doubles midway.
  // The last entry gives its own spacing of a quarter of a second, which must agree with its `fps`
  // of 4.
  return {
      {"Mp4", {}},
      {"Mov", {.extension = ".mov"}},
      {"Mkv", {.extension = ".mkv"}},
      {"WebM", {.extension = ".webm", .options = vp8}},
      {"Ts", {.extension = ".ts"}},
      {"Mpg", {.extension = ".mpg", .options = "-c:v mpeg2video -q:v 2 -bf 2 -g 12"}},
      {"Ogg", {.extension = ".ogv", .options = "-c:v libtheora -q:v 7"}},
      {"Avi", {.extension = ".avi", .options = "-c:v mpeg4 -q:v 2 -g 12"}},
      {"Flv", {.extension = ".flv"}},
      {"Asf", {.extension = ".wmv", .options = wmv2}},
      {"VariableMp4WithoutABaseRate", JitteredVideo(".mp4", 120)},
      {"VariableMov", JitteredVideo(".mov", 60, mp4)},
      {"VariableMkv", JitteredVideo(".mkv", 60, x264)},
      {"VariableWebM", JitteredVideo(".webm", 60, vp8)},
      {"VariableTs", JitteredVideo(".ts", 60, x264)},
      {"VariableFlv", JitteredVideo(".flv", 60, x264)},
      {"VariableAsf", JitteredVideo(".wmv", 60, wmv2)},
      {"SixtyThenThirty",
       {.frames = 90,
        .fps = 60,
        .options = "-vf 'settb=1/90000,setpts=if(lt(N\\,60)\\,N/60\\,1+(N-60)/30)/TB' "
                   "-fps_mode passthrough -enc_time_base 1:90000 " +
                   mp4 + " -bf 0"}},
      {"GifOfOneFrameASecond", {.frames = 3, .fps = 1, .extension = ".gif", .options = ""}},
      // Pictures of 0.08 to 0.32 s, whose base rate is the format's clock of 100 a second.
      {"GifOfUnevenPictures",
       {.frames = 10,
        .fps = 5,
        .extension = ".gif",
        .options = "-vf 'settb=1/100,setpts=N*20+floor(random(0)*12)' -fps_mode passthrough "
                   "-enc_time_base 1:100"}},
      {"AnimatedWebp",
       {.frames = 6, .fps = 4, .extension = ".webp", .options = "-c:v libwebp_anim -lossless 1"},
       kSecond / 4},
  };
}

std::vector<int64_t> StartsOf(const Shape& shape, const std::string& path) {
  // Zero means that the stamps in the file are the authority; otherwise the starts are plain
  // multiples of the given interval.
  if (shape.frame_us == 0) return FrameStarts(path, shape.recipe.frames);
  std::vector<int64_t> starts;
  for (int number = 0; number < shape.recipe.frames; ++number)
    starts.push_back(number * shape.frame_us);
  return starts;
}

class FrameRuleOfShape : public testing::TestWithParam<Shape> {};
INSTANTIATE_TEST_SUITE_P(Shapes, FrameRuleOfShape, testing::ValuesIn(Shapes()),
                         testing::PrintToStringParamName());

// The frame that an instant shows is the one that starts nearest to it, as measured by the file's
// own stamps, and in a project no more than half an output frame after it.
TEST_P(FrameRuleOfShape, EachInstantShowsTheNearestFrameEverywhere) {
  constexpr int kProjectFps = 30;
  constexpr int64_t kMade = kSecond / kProjectFps;
  const std::string path = NumberedVideo(GetParam().recipe);
  const std::vector<int64_t> starts = StartsOf(GetParam(), path);
  // Every later index into the starts relies on one start for each picture, so a file read short
  // ends the test here.
  ASSERT_EQ(std::ssize(starts), GetParam().recipe.frames);
  TavrelMedia* media = MediaOpen(path.c_str());
  // Up to the last frame's start, where the file's stated length allows. An animated WebP states
  // none here.
  const int64_t stated = MediaGetDuration(media);
  // The added microsecond lets an output frame that falls exactly on the last start be counted by
  // the strict comparison below. With a last start of 1960000 and a stated length of 2000000 the
  // end is 1960001. At 30 frames a second frame 58, at 1933333, is the last inside it, which makes
  // 59 output frames.
  const int64_t end = stated > 0 ? std::min(starts.back() + 1, stated) : starts.back() + 1;
  int output_frames = 0;
  while (OutputFrameTime(output_frames, kProjectFps) < end) ++output_frames;

  Project project;
  Ok(qvVESetFPS(project, kProjectFps));
  project.AddScene(path, 0, OutputFrameTime(output_frames, kProjectFps));
  std::vector<int> expected;
  for (int index = 0; index < output_frames; ++index) {
    // Passing the output frame's length caps how early a picture may appear. For a source of one
    // frame a second the next picture comes at most 1/60 s ahead of its start, not half a second.
    expected.push_back(ShownAt(starts, OutputFrameTime(index, kProjectFps), kMade));
  }
  EXPECT_EQ(FrameNumbers(project.Export()), expected) << "exported";
  // Stills of the project must agree with its export frame by frame, so both are held to the same
  // list.
  for (int index = 0; index < output_frames; ++index) {
    ASSERT_EQ(ReadNumber(project.Snapshot(OutputFrameTime(index, kProjectFps))), expected[index])
        << "snapshot of frame " << index;
  }

  // A file alone has no output frame: halfway between two frames the picture changes.
  Image image(kWidth, kHeight);
  for (size_t number = 1; number < starts.size(); ++number) {
    const int64_t midway = (starts[number - 1] + starts[number]) / 2;
    // One millisecond to each side of the change keeps clear of rounding in the stamps. For starts
    // 0 and 40000 the times are 19000, which shows frame 0, and 21000, which shows frame 1.
    for (const int64_t time : {midway - 1000, midway + 1000}) {
      ASSERT_EQ(MediaSnapshot(media, time, kWidth, kHeight, image.bgra.data(), 1), 1);
      ASSERT_EQ(ReadNumber(image), ShownAt(starts, time)) << "still at " << time;
    }
  }
  MediaClose(media);
}

TEST(ClipTiming, CutsMeetWithoutAFrameTooManyOrTooFew) {
  Project project;
  std::vector<int> expected;
  for (const int first : {30, 7, 18}) {
    // Each scene starts where the frames expected so far end, so this must be read before the list
    // grows. The three scenes start at frames 0, 9 and 18, and a frame too many or too few at a
    // joint would shift all that follow.
    const int64_t start = std::ssize(expected) * kFrame;
    TavrelClip* clip = project.AddScene(NumberedVideo(), start, start + 9 * kFrame).clip;
    Ok(qvVESetMediaCutTime(clip, first * kFrame, (first + 9) * kFrame));
    std::ranges::copy(Sequence(first, 9), std::back_inserter(expected));
  }
  EXPECT_EQ(FrameNumbers(project.Export()), expected);
}

// Each case sets cut, speed and repeat together on a new clip and samples five instants, for a
// video, a GIF and an animated WebP alike.
TEST(ClipTiming, CutSpeedAndRepeatChooseTheFrame) {
  struct Case {
    const char* name;
    int cut_start;
    int cut_end;
    double speed;
    bool repeat;
    std::vector<int> numbers;  // At frames 0, 4, 12, 30 and 44.
  };
  // In "fast", output frame 12 would be source frame 24, beyond the cut, and the last picture, 19,
  // is held. In "repeat a fast cut", output frame 12 is 24 source frames on; the cut is 10 long,
  // so 4 remain and picture 5 + 4 = 9 shows. Frame 44 likewise leaves 88 mod 10 = 8, hence 13. An
  // end of 0 keeps the last picture up to frame 44, where a stated end leaves nothing.
  const Case cases[] = {
      {"whole", 0, 20, 1, false, {0, 4, 12, kNothing, kNothing}},
      {"cut", 5, 15, 1, false, {5, 9, kNothing, kNothing, kNothing}},
      {"to the file's end", 5, 0, 1, false, {5, 9, 17, 19, 19}},
      {"fast", 0, 20, 2, false, {0, 8, 19, kNothing, kNothing}},
      {"slow", 0, 20, 0.5, false, {0, 2, 6, 15, kNothing}},
      {"repeat", 0, 20, 1, true, {0, 4, 12, 10, 4}},
      {"repeat a fast cut", 5, 15, 2, true, {5, 13, 9, 5, 13}},
  };
  Project project;
  for (const std::string& path :
       {NumberedVideo({.frames = 20}), NumberedGif(20), NumberedWebp(20, 40)}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(path + ": " + test.name);
      const Shot shot = project.AddScene(path);
      Ok(qvVESetMediaCutTime(shot.clip, test.cut_start * kFrame, test.cut_end * kFrame));
      Ok(qvVESetMediaPlaySpeed(shot.clip, test.speed));
      Ok(qvVESetMediaRepeat(shot.clip, test.repeat));
      EXPECT_EQ(project.NumbersAt({0, 4, 12, 30, 44}), test.numbers);
      // The project is shared by all cases, so the scene has to go before the next one is added,
      // or the next would not be alone on the timeline.
      Ok(qvVEDeleteScene(shot.scene));
    }
  }
}

TEST(ClipTiming, ACutEndOfZeroIsTheFilesEndAndACutAtTheEndShowsTheLastFrame) {
  for (const std::string& path :
       {NumberedVideo(), FlashingVideo(".ts", "-c:v mpeg2video -q:v 2 -bf 2 -g 12")}) {
    SCOPED_TRACE(path);
    Project project;
    const Shot shot = project.AddScene(path, 0, kSecond);
    Ok(qvVESetMediaCutTime(shot.clip, 10 * kFrame, 0));
    // The scene grows from one second to three after the cut is set. Picture 49 is reached at
    // frame 39, as 10 + 39, and is held for the rest.
    Ok(qvVEUpdateSceneTimeline(shot.scene, 0, 3 * kSecond));
    EXPECT_THAT(project.NumbersAt({0, 30, 39, 60}), ElementsAre(10, 40, 49, 49));

    TavrelMedia* media = MediaOpen(path.c_str());
    const int64_t duration = MediaGetDuration(media);
    MediaClose(media);
    // The cut now starts at the file's very end, where no picture begins. The last one is to fill
    // the whole scene, in stills and in all 75 exported frames.
    Ok(qvVESetMediaCutTime(shot.clip, duration, 0));
    EXPECT_THAT(project.NumbersAt({0, 74}), ElementsAre(49, 49));
    EXPECT_EQ(FrameNumbers(project.Export()), Sequence(49, 75, 0));
  }
}

TEST(ClipTiming, AWholeFileWhoseSoundLeadsEndsOnItsLastPicture) {
  const std::string x264 = "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 -pix_fmt yuv420p";
  const std::string webm = FlashingVideo(
      ".webm", "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -g 12 -auto-alt-ref 0");
  // A browser writes WebM as a stream, which states no length.
  const std::string streamed = Fixture(webm, ".webm", [&](const std::string& path) {
    // Writing to a pipe is what makes the file a stream: the muxer cannot go back to fill in the
    // length. The format is named because a pipe has no extension to tell it by.
    RunCommand("ffmpeg -nostdin -v error -i " + Quote(webm) + " -c copy -f webm - > " +
               Quote(path));
  });
  for (const std::string& path :
       {FlashingVideo(".mpg", "-c:v mpeg2video -q:v 2 -bf 2 -g 12"), FlashingVideo(".ts", x264),
        FlashingVideo(".mkv", x264), webm, streamed}) {
    SCOPED_TRACE(path);
    TavrelMedia* media = MediaOpen(path.c_str());
    const int64_t duration = MediaGetDuration(media);
    MediaClose(media);
    Project project;
    project.AddScene(path, 0, duration);
    // Rounds up, since a partly filled last frame is still exported. A length of 2005000 with
    // frames of 40000 gives 51, so the list is 0 to 49 and then 49 once more.
    const auto frames = static_cast<int>((duration + kFrame - 1) / kFrame);
    std::vector<int> expected = Sequence(0, 50);
    expected.resize(frames, 49);
    EXPECT_EQ(FrameNumbers(project.Export()), expected);
    EXPECT_EQ(ReadNumber(project.Snapshot((frames - 1) * kFrame)), 49);
  }
}

TEST(ClipTiming, AProgramStreamWithoutSoundPlaysToItsLastPicture) {
  // Its small pictures share the container's packets, and the last ones carry no stamp.
  for (const char* coding : {"-c:v mpeg2video -q:v 2 -bf 2 -g 12",
                             "-c:v libx264 -preset veryfast -bf 2 -g 12 -pix_fmt yuv420p"}) {
    const std::string path = NumberedVideo({.extension = ".mpg", .options = coding});
    SCOPED_TRACE(coding);
    TavrelMedia* media = MediaOpen(path.c_str());
    // The length must take in the pictures without stamps; losing even one would be 40 ms off, far
    // beyond the 1 ms allowed.
    EXPECT_NEAR(static_cast<double>(MediaGetDuration(media)), 2 * kSecond, 1'000);
    Image frame(kWidth, kHeight);
    ASSERT_EQ(MediaSnapshot(media, 49 * kFrame, kWidth, kHeight, frame.bgra.data(), 1), 1);
    EXPECT_EQ(ReadNumber(frame), 49);
    MediaClose(media);

    Project project;
    project.AddScene(path, 0, 2 * kSecond);
    EXPECT_EQ(FrameNumbers(project.Export()), Sequence(0, 50));
    EXPECT_EQ(ReadNumber(project.Snapshot(49 * kFrame)), 49);
  }
}

TEST(ClipTiming, AClipWithoutACutPlaysToItsLastFrameAtAnySpeed) {
  Project project;
  for (const std::string& path :
       {NumberedVideo({.frames = 20}), NumberedGif(20), NumberedWebp(20, 40)}) {
    SCOPED_TRACE(path);
    const Shot shot = project.AddScene(path);
    // A clip that was never cut ends with its pictures and leaves the scene empty, unlike one
    // whose cut end is set to 0, which holds its last picture.
    EXPECT_THAT(project.NumbersAt({19, 20}), ElementsAre(19, kNothing));
    Ok(qvVESetMediaPlaySpeed(shot.clip, 0.5));
    // At half speed 20 pictures last 40 frames: frame 39 is 19.5 pictures in and shows 19, and
    // frame 40 is past the end.
    EXPECT_THAT(project.NumbersAt({20, 39, 40}), ElementsAre(10, 19, kNothing));
    Ok(qvVEDeleteScene(shot.scene));
  }
  // An ASF header may state less than the streams hold.
  const std::string asf = NumberedVideo({.frames = 100, .extension = ".wmv", .options = kAsf});
  project.AddScene(WithAsfPlayDuration(asf, 2 * kSecond), 0, 5 * kSecond);
  EXPECT_THAT(project.NumbersAt({60, 99, 100}), ElementsAre(60, 99, kNothing));
}

TEST(ClipTiming, AClipsWindowCountsFromItsSceneAndEndsWithIt) {
  Project project;
  project.AddScene(PlainPicture(kRed), 0, 3 * kSecond);
  TavrelClip* clip =
      project.AddPip(NumberedVideo({.frames = 20}), {}, 10 * kFrame, 50 * kFrame).clip;
  Ok(qvVESetMediaTimeLine(clip, 5 * kFrame, 12 * kFrame));
  // The window is relative to the picture-in-picture, which starts at frame 10, so 5 to 12 means
  // project frames 15 to 22. The end is exclusive: frame 21 shows picture 6 and frame 22 nothing.
  EXPECT_THAT(project.NumbersAt({14, 15, 21, 22}), ElementsAre(kNothing, 0, 6, kNothing));

  Ok(qvVESetMediaTimeLine(clip, 5 * kFrame, 60 * kFrame));
  // The window would run to frame 70, but the scene ends at 50 and cuts it off. The file runs out
  // at frame 34, and its last picture is held until then.
  EXPECT_THAT(project.NumbersAt({34, 49, 50}), ElementsAre(19, 19, kNothing));

  Ok(qvVESetMediaTimeLine(clip, 45 * kFrame, 0));
  // Starting 45 frames in would be project frame 55, after the scene's end at 50, so the clip
  // never shows.
  EXPECT_THAT(project.NumbersAt({49, 55}), ElementsAre(kNothing, kNothing));
}

TEST(ClipTiming, TwoClipsOfOneFilePlayApart) {
  Project project;
  project.AddPip(NumberedVideo(), {0, 0, 1, 0.5});
  TavrelClip* later = project.AddPip(NumberedVideo(), {0, 0.5, 1, 1}).clip;
  Ok(qvVESetMediaCutTime(later, 20 * kFrame, 50 * kFrame));
  // Asks for frame 9 before frame 2, so that each clip also has to go back. The regions read the
  // upper and lower halves apart, and the second clip stays 20 pictures ahead in both.
  EXPECT_THAT(project.NumbersAt({9, 2}, {0, 0, 1, 0.5}), ElementsAre(9, 2));
  EXPECT_THAT(project.NumbersAt({9, 2}, {0, 0.5, 1, 1}), ElementsAre(29, 22));
}

TEST(ClipTiming, AHiddenClipStaysHiddenThroughOtherEdits) {
  Project project;
  const Shot shot = project.AddScene(QuadrantsPicture(108, 192));
  Ok(qvVESetMediaStatus(shot.clip, 0));
  // Empty bounds mean that nothing at all was drawn.
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot()), {0, 0, 0, 0}));
  Ok(qvVESetMediaStatus(shot.clip, 1));
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot()), {0.344, 0, 0.656, 1}));

  Ok(qvVESetMediaStatus(shot.clip, 0));
  // Setting an animation on a hidden clip must not bring it back, neither early nor later in the
  // scene, until the status itself is set to 1.
  Ok(qvVESetMediaCaptionAnimation(shot.clip, TAVREL_ENTRY_MIRROR));
  for (const int64_t time : {kSecond / 2, 3 * kSecond / 2}) {
    EXPECT_TRUE(Near(BoundsOf(project.Snapshot(time)), {0, 0, 0, 0}));
  }
  Ok(qvVESetMediaStatus(shot.clip, 1));
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot(3 * kSecond / 2)), {0.344, 0, 0.656, 1}));
}

}  // namespace
}  // namespace tavrel::test
