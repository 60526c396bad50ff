/*
 * Exports whole timelines to real files and checks them by decoding them again. The test videos
 * and pictures carry a readable number, so the list of numbers in the output proves which source
 * frame landed in which place, and corner colours and tone levels cover cropping and sound. Each
 * export goes through BeginRun and then apiEditMedia, and a stop request has to come after
 * BeginRun to count for that run. VideoExport repeats its tests with and without a rendering
 * callback; the other tests pick one path themselves.
 */
#include "engine/export/export.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "export_support.h"
#include "media/decode/decode_threads.h"
#include "platform/threads.h"
#include "support/files.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// FrameNumbers reports this for a picture without a readable number, such as the black of a gap.
constexpr int kNoNumber = -1;

// Sets the path before the run begins. Tests that need to stop an export at its very start make
// these calls themselves, to get in between BeginRun and apiEditMedia.
int ExportTo(SlideCtx& slide, const std::string& path) {
  slide.output.out_path = path;
  BeginRun(slide);
  return apiEditMedia(slide);
}

void AddTone(SlideCtx& slide, TimeRange timeline) {
  Made(apiAddAudioMedia2(slide, SoundFixture(Tones({440, 440}, 2)), timeline));
}

// Keeps the file name, so a second call with the same arguments puts a deleted copy back at the
// same path.
std::string CopyInto(const TempDir& dir, const std::string& path) {
  return WriteFile(dir / std::filesystem::path(path).filename().string(), ReadFile(path));
}

std::vector<int> Joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

/// Each test runs on the CPU path and on the render path.
class VideoExport : public testing::TestWithParam<bool> {
 protected:
  // The order of the members matters: out is built from dir, and since members are destroyed in
  // reverse, the slide is gone before the directory it writes to.
  const TempDir dir;
  const std::string out = dir / "out.mp4";
  const std::unique_ptr<SlideCtx> slide = GetParam() ? MakeRenderingSlide() : MakeSlide();
};

INSTANTIATE_TEST_SUITE_P(, VideoExport, testing::Bool(),
                         [](const auto& path) { return path.param ? "Rendered" : "Cpu"; });

TEST_P(VideoExport, HasEveryFrameAndSoundAsLongAsTheTimeline) {
  // At 25 frames a second the timeline holds 15 pictures, a gap of 5, then 20 pictures cut from
  // number 30 on. The sound runs until two seconds, that is 50 frames, so 10 black ones have to
  // follow the last clip.
  AddClip(*slide, NumberedVideo(), {0, 15 * kFrame});
  AddClip(*slide, NumberedVideo(), {20 * kFrame, 40 * kFrame}, {30 * kFrame, 50 * kFrame});
  AddTone(*slide, {kSecond, 2 * kSecond});
  slide->output.faststart_request = true;
  ASSERT_EQ(ExportTo(*slide, out), kOk);
  EXPECT_EQ(slide->export_state.progress, ExportState::kDone);
  EXPECT_TRUE(slide->open_media.empty());

  EXPECT_EQ(FrameNumbers(out), Joined({Sequence(0, 15), Sequence(kNoNumber, 5, 0), Sequence(30, 20),
                                       Sequence(kNoNumber, 10, 0)}));
  const std::vector<Image> frames = DecodeFrames(out);
  EXPECT_EQ(Corners(frames.at(0)), "RGBY");
  EXPECT_EQ(Corners(frames.at(17)), "KKKK");
  EXPECT_EQ(Corners(frames.at(49)), "KKKK");

  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Seconds(), 2, 0.03);
  // The tone is placed at one second, so the track has to open with silence instead of starting
  // early. The measured slices keep away from the edge itself.
  EXPECT_LT(sound.Slice(0, 0.9).Peak(), 0.01);
  EXPECT_NEAR(sound.Slice(1.1, 1.95).ToneLevel(440), 0.5, 0.05);
  const std::string bytes = ReadFile(out);
  // Fast start means that the index, moov, precedes the media data, mdat, so that a player can
  // begin before it has the whole file.
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST_P(VideoExport, CountsFramesAtAnyRate) {
  AddClip(*slide, ImageFixture(NumberedImage(7, 192, 108)), {0, 2 * kSecond});
  // Two seconds at 29.97 make 59.94 frames, which rounds up to 60. A rate of 0.5 is not used as it
  // stands: the 48 frames expected amount to 24 a second.
  for (const auto& [fps, frames] : {std::pair{30.0, 60}, {29.97, 60}, {60.0, 120}, {0.5, 48}}) {
    ASSERT_EQ(apiSetPreviewFps(*slide, fps), kOk);
    ASSERT_EQ(ExportTo(*slide, out), kOk);
    EXPECT_EQ(FrameNumbers(out), Sequence(7, frames, 0)) << fps;
  }
  EXPECT_EQ(Probe(out, "stream=codec_type"), "video");
}

TEST_P(VideoExport, WritesGifsAndBlackBorders) {
  AddClip(*slide, NumberedVideo(), {0, 10 * kFrame});
  AddTone(*slide, {0, 10 * kFrame});
  // The borders are left, top, right and bottom. They widen 192 by 108 to 256 by 128, and the
  // picture keeps its size inside, from x 48 to 240 and y 12 to 120.
  ASSERT_EQ(apiSetFrameAppendBlackSize(*slide, {48, 12, 16, 8}), kOk);
  const Region inside{48 / 256.0, 12 / 128.0, 240 / 256.0, 120 / 128.0};
  for (const std::string& path : {out, dir / "out.GIF"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(ExportTo(*slide, path), kOk);
    const std::vector<Image> frames = DecodeFrames(path);
    ASSERT_EQ(frames.size(), 10U);
    // The last of ten frames begins at 9 * 0.04 s. A wrong delay in the GIF would add up and show
    // here.
    EXPECT_NEAR(FrameTimes(path).back(), 0.36, 0.001);
    const Image& last = frames.back();
    ASSERT_EQ((Size{last.width, last.height}), (Size{256, 128}));
    EXPECT_EQ(ReadNumber(last, inside), 9);
    EXPECT_EQ(Corners(last, inside), "RGBY");
    // One point in each border, three to five pixels away from the picture.
    for (const auto& [x, y] : {std::pair{44, 30}, {243, 30}, {70, 8}, {70, 123}}) {
      EXPECT_TRUE(Near(last.At(x, y), kBlack)) << x << ", " << y;
    }
  }
}

TEST_P(VideoExport, EndsWithTheFailureAndThePathOfAVanishedFile) {
  const std::string vanishing = CopyInto(dir, NumberedVideo());
  AddClip(*slide, NumberedVideo(), {0, 5 * kFrame});
  AddClip(*slide, vanishing, {5 * kFrame, 10 * kFrame});
  AddTone(*slide, {0, 10 * kFrame});
  // The file goes after it was added, so adding succeeds and the export fails while it runs. The
  // first clip is intact, which means that the failure arises with output already under way.
  std::filesystem::remove(vanishing);
  for (const std::string& path : {out, dir / "out.gif"}) {
    EXPECT_TRUE(FailsWith(ExportTo(*slide, path), ErrorKind::MediaNotOpened)) << path;
    EXPECT_EQ(FailedMediaPath(*slide), vanishing);
  }
  // With the file back in place, the same slide exports completely: the failed runs must leave no
  // error or half-open state behind.
  CopyInto(dir, NumberedVideo());
  ASSERT_EQ(ExportTo(*slide, out), kOk);
  EXPECT_EQ(FrameNumbers(out), Joined({Sequence(0, 5), Sequence(0, 5)}));
}

TEST_P(VideoExport, AStopLeavesAFileThatPlaysAndTheNextRunIsWhole) {
  // Ten minutes of timeline, far more than can be written before the stop arrives.
  const Clip endless = AddClip(*slide, NumberedVideo(), {0, 600 * kSecond});
  const auto tone =
      Made(apiAddAudioMedia2(*slide, SoundFixture(Tones({440, 440}, 2)), {0, kSecond}));
  slide->output.faststart_request = true;
  for (const std::string& path : {out, dir / "out.mkv", dir / "out.gif"}) {
    for (const bool at_once : {true, false}) {
      SCOPED_TRACE(path + (at_once ? " at once" : " under way"));
      slide->output.out_path = path;
      // Has to be cleared before each run, or the stopper would see the progress of the run before
      // and stop this one too soon.
      slide->export_state.progress = 0;
      BeginRun(*slide);
      // The stop is already pending when the export starts. The file must still be playable and
      // hold at least one picture.
      if (at_once) apiEditStop(*slide);
      const std::jthread stopper([&](const std::stop_token& over) {
        // Waits for the first sign of progress. If the export returns without any, the destructor
        // of the jthread requests a stop, which ends this loop and lets the join finish.
        while (slide->export_state.progress == 0 && !over.stop_requested()) {
          std::this_thread::yield();
        }
        apiEditStop(*slide);
      });
      ASSERT_EQ(apiEditMedia(*slide), kOk);
      EXPECT_LT(slide->export_state.progress, ExportState::kDone);
      const std::vector<int> numbers = FrameNumbers(path);
      ASSERT_GE(numbers.size(), at_once ? 1U : 15U);
      if (at_once) continue;
      EXPECT_EQ(std::vector(numbers.begin(), numbers.begin() + 15), Sequence(0, 15));
    }
  }
  // Without the tone, and with the clip cut down to one second, a whole run is 25 frames. It comes
  // from the same slide, so no earlier stop request may linger.
  ASSERT_EQ(apiClearAudioMedia(*slide, tone), kOk);
  ASSERT_EQ(apiUpdateSlideGroupTimeline(*slide, endless.group, {0, kSecond}), kOk);
  ASSERT_EQ(ExportTo(*slide, out), kOk);
  EXPECT_EQ(FrameNumbers(out), Sequence(0, 25));
}

/// A beep 0.2 s into every second, as the pictures numbered 5 and 30 appear.
std::string FlashingVideo() {
  return NumberedVideo({.sound = "aevalsrc='0.5*sin(6283*t)*between(mod(t,1),0.2,0.3)':s=44100"});
}

/// The times at which a picture numbered 5 or 30 appears.
std::vector<double> FlashTimes(const std::string& path) {
  const std::vector<int> numbers = FrameNumbers(path);
  const std::vector<double> times = FrameTimes(path);
  std::vector<double> flashes;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const bool flash = numbers[i] == 5 || numbers[i] == 30;
    // At half speed each picture appears in two frames in a row. Counting only the first of a run
    // keeps one flash per appearance.
    if (flash && (i == 0 || numbers[i - 1] != numbers[i])) flashes.push_back(times.at(i));
  }
  return flashes;
}

/// The times at which beeps begin, on the clock of the pictures.
std::vector<double> BeepTimes(const std::string& path) {
  // Onsets count from the first decoded sample, which need not be at time zero in the file. Adding
  // the first audio frame's timestamp puts beeps and pictures on one clock; atof reads just the
  // first of the printed times.
  const double start = std::atof(Probe(path, "frame=best_effort_timestamp_time", "a").c_str());
  std::vector<double> beeps = DecodeSound(path).Onsets();
  for (double& beep : beeps) beep += start;
  return beeps;
}

TEST(Export, KeepsEachBeepWithItsFlashOverAMinuteOfCutsAndOnARetimedClip) {
  const TempDir dir;
  const auto slide = MakeSlide();
  const std::string video = FlashingVideo();
  // As a clip is built: its picture and its own sound, with one cut, place and speed.
  const auto add = [&](TimeRange timeline, TimeRange cut, double speed) {
    const Clip clip = AddClip(*slide, video, timeline, cut);
    ASSERT_EQ(apiSetMediaSpeed(*slide, clip.media, speed), kOk);
    AudioMedia* sound = Made(apiAddAudioMedia2(*slide, video, timeline));
    ASSERT_EQ(apiSetAudioMediaCutTime(*slide, sound, cut), kOk);
    ASSERT_EQ(apiSetAudioMediaPlaySpeed(*slide, sound, speed), kOk);
  };
  // Cuts of 1.4 to 1.46 s that hold both beeps, and that begin and end between frames.
  size_t cuts = 0;
  int64_t start = 0;
  for (; start < 60 * kSecond; ++cuts) {
    // The start of the cut steps through 0 to 117 ms and the length through 1400 to 1460 ms, in
    // cycles of ten and seven. A cut therefore begins before the beep at 0.2 s and ends after the
    // one at 1.2 s is over, and few cuts fall on the 40 ms frame grid. Small rounding errors per
    // clip would add up over the minute.
    const int64_t from = static_cast<int64_t>(cuts % 10) * 13 * kMillisecond;
    const int64_t length = (1400 + static_cast<int64_t>(cuts % 7) * 10) * kMillisecond;
    add({start, start + length}, {from, from + length}, 1);
    start += length;
  }
  // Two seconds of source at half speed fill four seconds and hold two more flashes, which gives
  // the 2 * cuts + 2 below.
  add({start, start + 4 * kSecond}, {0, 2 * kSecond}, 0.5);
  ASSERT_EQ(ExportTo(*slide, dir / "out.mp4"), kOk);

  const std::vector<double> flashes = FlashTimes(dir / "out.mp4");
  const std::vector<double> beeps = BeepTimes(dir / "out.mp4");
  ASSERT_EQ(flashes.size(), 2 * cuts + 2);
  ASSERT_EQ(beeps.size(), flashes.size());
  for (size_t i = 0; i < beeps.size(); ++i) {
    // One frame of tolerance, or two on the slowed clip, where a picture lasts two frames.
    const double frames = i < 2 * cuts ? 1 : 2;
    EXPECT_NEAR(beeps[i], flashes[i], frames / kFps) << i;
  }
}

TEST(Export, WritesEachAudioFormatWithoutPictures) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, 2 * kSecond});
  AddTone(*slide, {0, kSecond});
  for (const char* name : {"a.mp3", "a.M4A", "a.m4r", "a.aac", "a.wav", "a.wma", "a.flac"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    ASSERT_EQ(ExportTo(*slide, path), kOk);
    EXPECT_EQ(slide->export_state.progress, ExportState::kDone);
    EXPECT_EQ(Probe(path, "stream=codec_type"), "audio");
    const Sound sound = DecodeSound(path);
    // The tone lasts one second, but the file is as long as the timeline, whose pictures run for
    // two. Silence fills the rest.
    EXPECT_NEAR(sound.Seconds(), 2, 0.06);
    EXPECT_NEAR(sound.Slice(0.2, 0.8).ToneLevel(440), 0.5, 0.05);

    // Stopped before it starts, an audio export still has to leave a file that decodes, and a
    // short one.
    BeginRun(*slide);
    apiEditStop(*slide);
    ASSERT_EQ(apiEditMedia(*slide), kOk);
    EXPECT_LT(DecodeSound(path).Seconds(), 1);
  }

  // The other way round: a video container whose timeline has no pictures gets an audio stream
  // alone.
  const auto sound_only = MakeSlide();
  AddTone(*sound_only, {0, kSecond});
  ASSERT_EQ(ExportTo(*sound_only, dir / "a.mp4"), kOk);
  EXPECT_EQ(Probe(dir / "a.mp4", "stream=codec_type"), "audio");
}

TEST(Export, RefusesWhatCannotBeWrittenAndLeavesNoFile) {
  const TempDir dir;
  const auto slide = MakeSlide();
  // Must come first, while the slide still has no clips.
  EXPECT_TRUE(FailsWith(ExportTo(*slide, dir / "empty.mp4"), ErrorKind::BadArgument));
  AddClip(*slide, NumberedVideo(), {0, 5 * kFrame});
  // The mp3 is refused because the slide has pictures but no sound, and the paths under "none"
  // because that directory does not exist. A refusal must also remove whatever was created, as the
  // check at the end requires.
  const std::pair<const char*, ErrorKind> cases[] = {
      {"no_extension", ErrorKind::BadArgument}, {"silent.mp3", ErrorKind::BadArgument},
      {"out.webp", ErrorKind::Unsupported},     {"out.giff", ErrorKind::OutputSetup},
      {"none/out.mp4", ErrorKind::OutputSetup}, {"none/out.gif", ErrorKind::OutputSetup}};
  for (const auto& [name, kind] : cases) {
    EXPECT_TRUE(FailsWith(ExportTo(*slide, dir / name), kind)) << name;
  }
  // Either border fits into a 32-bit int, but their sum of four thousand million does not. The
  // size has to be refused without wrapping round to a small or negative width.
  ASSERT_EQ(apiSetFrameAppendBlackSize(*slide, {2'000'000'000, 0, 2'000'000'000, 0}), kOk);
  EXPECT_TRUE(FailsWith(ExportTo(*slide, dir / "wide.mp4"), ErrorKind::OutOfMemory));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Export, NeverWritesOverItsInputs) {
  const TempDir dir;
  const std::string video = CopyInto(dir, NumberedVideo());
  const std::string before = ReadFile(video);
  const auto slide = MakeSlide();
  AddClip(*slide, video, {0, kSecond});
  AddTone(*slide, {0, kSecond});
  // The test enters the input into the list itself. The outputs below are links with other names,
  // so comparing path strings would not find the match; the files they lead to have to be
  // compared.
  slide->output.inputs.Add(video);
  for (const char* name : {"link.mp4", "link.gif", "link.mp3"}) {
    std::filesystem::create_symlink(video, dir / name);
    EXPECT_TRUE(FailsWith(ExportTo(*slide, dir / name), ErrorKind::BadArgument)) << name;
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two whole videos.
  EXPECT_TRUE(ReadFile(video) == before);
}

TEST(Export, ReportsAFullDisk) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, 3 * kFrame});
  AddTone(*slide, {0, 3 * kFrame});
  for (const char* name : {"full.mp4", "full.ts", "full.gif", "full.mp3"}) {
    // Writes to /dev/full fail with "no space left on device", although it can be opened. Just the
    // sign of the result is checked, not the kind of error.
    std::filesystem::create_symlink("/dev/full", dir / name);
    EXPECT_LT(ExportTo(*slide, dir / name), 0) << name;
  }
}

TEST(Export, AFailingRendererFailsOnlyItsOwnContext) {
  const TempDir dir;
  const auto failing = MakeSlide();
  const int failure = Fail(ErrorKind::Shader);
  failing->cb_video_encode_frame = [&](const FrameList& frame, KernelPixFmt fmt, PixelView target) {
    // Draws five frames and then fails, so encoding is under way by then. The same failure value
    // has to come back from apiEditMedia.
    return frame.pts < 5 * kFrame ? DrawTopLayer(frame, fmt, target) : failure;
  };
  int notices = 0;
  // A null frame is the notice that is counted here. A failing export must send it once, not once
  // per thread or per remaining frame.
  failing->cb_video_frame_ui = [&](const FrameList* frame) { return notices += !frame; };
  const auto sound = MakeRenderingSlide();
  // Smaller than the frame, so that each frame has to be drawn.
  const std::string small = NumberedVideo({.width = 96, .height = 54});
  for (SlideCtx* slide : {failing.get(), sound.get()}) {
    AddClip(*slide, small, {0, kSecond});
    AddTone(*slide, {0, kSecond});
  }

  std::jthread other([&] { EXPECT_EQ(ExportTo(*sound, dir / "good.mp4"), kOk); });
  EXPECT_EQ(ExportTo(*failing, dir / "bad.mp4"), failure);
  EXPECT_EQ(notices, 1);
  // The good file may be read only after its export has finished. Joining here, rather than at the
  // end of the scope, makes sure of that.
  other.join();
  EXPECT_EQ(FrameNumbers(dir / "good.mp4"), Sequence(0, 25));
}

TEST(Export, TakesALargeVideoBitRateAsBitsPerSecond) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, 2 * kFrame});
  // Small settings are taken as kilobits and large ones as bits, so 300 stays 300 and 2'000'000
  // becomes 2000; 0 selects 768. The space after the number in the search keeps 300 from matching
  // 3000.
  for (const auto& [setting, kbit] : {std::pair{0, "768"}, {300, "300"}, {2'000'000, "2000"}}) {
    slide->output.video_bitrate = setting;
    ASSERT_EQ(ExportTo(*slide, dir / "out.mp4"), kOk);
    // x264 writes its settings into the stream.
    EXPECT_NE(ReadFile(dir / "out.mp4").find(std::string(" bitrate=") + kbit + " "),
              std::string::npos)
        << setting;
  }
}

// What x264 wrote into the stream's settings.
int X264Threads(const std::string& path) {
  const std::string file = ReadFile(path);
  // The leading space matters: x264 also writes lookahead_threads= and sliced_threads=, which
  // would match without it. The result is 0 if the settings are not in the file.
  const size_t at = file.find(" threads=");
  return at == std::string::npos ? 0 : std::atoi(file.c_str() + at + std::strlen(" threads="));
}

// However many items there are, unless a retry has asked for one thread. x264 takes fewer threads
// than processors for so small a picture, but more than one.
TEST(Export, LeavesX264ItsOwnThreadCount) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, 2 * kFrame});
  AddClip(*slide, NumberedVideo({.first_number = 2}), {2 * kFrame, 4 * kFrame});
  ASSERT_EQ(ExportTo(*slide, dir / "out.mp4"), kOk);
  // Compares two truths and not two counts, so that the test also holds on a machine with a single
  // processor, where one thread is right.
  EXPECT_EQ(X264Threads(dir / "out.mp4") > 1, GetProcessorCount() > 1);

  slide->decode_threads = 1;
  ASSERT_EQ(ExportTo(*slide, dir / "out.mp4"), kOk);
  EXPECT_EQ(X264Threads(dir / "out.mp4"), 1);
}

// The most threads that the open video decoders run at once while `slide` is exported.
int PeakDecodeThreads(SlideCtx& slide, const std::string& path) {
  std::atomic<bool> done = false;
  int peak = 0;
  std::jthread watch([&] {
    while (!done) {
      // Samples every 200 microseconds, so a very short peak can be missed but none is invented.
      // The plain int is enough because the other thread reads it after the join.
      peak = std::max(peak, g_nDecodeThreads.load());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(ExportTo(slide, path), kOk);
  // Has to be set before the join, which would otherwise wait for a loop that does not end.
  done = true;
  watch.join();
  return peak;
}

// A lone video is decoded on every processor. Clips that follow one another have the next open
// while the last plays out, and each takes the budget's share, since every frame thread of a
// decoder holds pictures of its own.
TEST(Export, GivesEveryProcessorToALoneVideoAndAFewToEachOfASequence) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, NumberedVideo(), {0, 2 * kSecond});
  EXPECT_EQ(PeakDecodeThreads(*slide, dir / "one.mp4"), GetProcessorCount());

  AddClip(*slide, NumberedVideo({.first_number = 50}), {2 * kSecond, 4 * kSecond});
  // At the change of clips two decoders are open together, each with at most three threads, or
  // fewer on a smaller machine. The result is a ceiling of six, however many processors there are.
  EXPECT_LE(PeakDecodeThreads(*slide, dir / "two.mp4"), 2 * std::min(GetProcessorCount(), 3));
  EXPECT_EQ(FrameNumbers(dir / "two.mp4"), Sequence(0, 100));
  EXPECT_EQ(g_nDecodeThreads, 0);
}

// A frame that draws what the frame before drew is not drawn: the picture made for that one is
// written again, by each writer. A plain picture, passed on as it was decoded, is not repeated.
TEST(Export, WritesAFrameThatDrawsAsTheOneBeforeWithoutDrawingIt) {
  const TempDir dir;
  const auto slide = MakeSlide();
  std::atomic<int> drawn = 0;
  slide->cb_video_encode_frame = [&](const FrameList& frame, KernelPixFmt fmt, PixelView target) {
    ++drawn;
    return DrawTopLayer(frame, fmt, target);
  };
  // Stands in for the renderer's own comparison: the top layers are alike if they show the same
  // resource.
  slide->cb_frames_drawn_alike = [](const FrameList& a, const FrameList& b) {
    return a.layers.back().resourceId == b.layers.back().resourceId;
  };
  // The first two are drawn, stretched over the frame; the third is the frame's own size.
  AddClip(*slide, ImageFixture(NumberedImage(3, 96, 54)), {0, 10 * kFrame});
  AddClip(*slide, ImageFixture(NumberedImage(5, 96, 54)), {10 * kFrame, 20 * kFrame});
  AddClip(*slide, ImageFixture(NumberedImage(7, 192, 108)), {20 * kFrame, 30 * kFrame});
  for (const std::string& path : {dir / "out.mp4", dir / "out.gif"}) {
    drawn = 0;
    ASSERT_EQ(ExportTo(*slide, path), kOk);
    EXPECT_EQ(FrameNumbers(path),
              Joined({Sequence(3, 10, 0), Sequence(5, 10, 0), Sequence(7, 10, 0)}))
        << path;
    // The MP4 writer draws the two stretched pictures once each and passes the third on as it is,
    // which makes 2. The GIF writer has the third drawn as well, which makes 3.
    EXPECT_EQ(drawn, path.ends_with(".gif") ? 3 : 2) << path;
  }
}

TEST(CpuExport, GivesTheSameCropOfAReducedVideoEveryTime) {
  const TempDir dir;
  const auto slide = MakeSlide();
  // A context that has had a preview still decodes for the processor.
  slide->cb_video_frame_ui = [](const FrameList*) { return kOk; };
  const std::string video = NumberedVideo({.frames = 5, .width = 640, .height = 360});
  const Clip cropped = AddClip(*slide, video, {0, 5 * kFrame});
  // The crop is given in the video's own 640 by 360 pixels, although it is shown at 192 by 108. It
  // starts 10 pixels right of the middle, so a small error in scaling it would let red and blue
  // into the left corners.
  Place(*slide, cropped, {.rt_clip_start = {330, 0, 640, 360}, .show_start = WholeOf(kFrameSize)});
  const Clip keyed = AddClip(*slide, video, {5 * kFrame, 10 * kFrame});
  ASSERT_EQ(apiSetMediaKeyRects(*slide, keyed.media, {{{0, 280, 640, 360}, 0}}), kOk);

  ASSERT_EQ(ExportTo(*slide, dir / "first.mp4"), kOk);
  ASSERT_EQ(ExportTo(*slide, dir / "second.mp4"), kOk);
  const std::vector<Image> first = DecodeFrames(dir / "first.mp4");
  const std::vector<Image> second = DecodeFrames(dir / "second.mp4");
  EXPECT_EQ(Corners(first.at(4)), "GGYY");
  EXPECT_EQ(Corners(first.at(9)), "BYBY");
  ASSERT_EQ(second.size(), first.size());
  // The video is encoded with loss, so the two runs are compared by their mean difference and not
  // byte for byte.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_LT(MeanDifference(first[i], second[i]), 1) << i;
}

TEST(CpuExport, PlacesAGroupAsAWholeAndRedrawsItWhenItsElementsChange) {
  const TempDir dir;
  const auto slide = MakeSlide();
  AddClip(*slide, ImageFixture(Image(16, 16, kWhite)), {0, 12 * kFrame});
  SlideGroup* group =
      Made(apiCreateSlideGroup(*slide, {2 * kFrame, 12 * kFrame},
                               {.motion = EffectMotionId::Move, .show_start = {96, 0, 192, 108}}));
  const auto add = [&](const std::string& path, TimeRange timeline, const EffectParams& params) {
    Made(apiAddSlideGroupElement(*slide, group, Made(apiAddMediaSource(*slide, path)), {timeline},
                                 params));
  };
  add(ImageFixture(Image(16, 16, kRed)), {0, 3 * kFrame}, FullFrame(*slide));
  add(ImageFixture(Image(16, 16, kBlue)), {3 * kFrame, 6 * kFrame},
      {.show_start = {0, 0, 192, 54}});
  add(NumberedVideo(), {6 * kFrame, 10 * kFrame}, FullFrame(*slide));
  // The frame so far, with its right half stretched over all of it.
  const Clip zoom = AddClip(*slide, kMainPictureName, {11 * kFrame, 12 * kFrame});
  Place(*slide, zoom, {.rt_clip_start = {96, 0, 192, 108}});

  ASSERT_EQ(ExportTo(*slide, dir / "out.mp4"), kOk);
  const std::vector<Image> frames = DecodeFrames(dir / "out.mp4");
  EXPECT_EQ(Corners(frames.at(1)), "WWWW");
  EXPECT_EQ(Corners(frames.at(4)), "WRWR");
  // Blue covers just the upper half of the group. Black below it shows that the group's picture
  // was cleared; a leftover of the red element would read R.
  EXPECT_EQ(Corners(frames.at(5)), "WBWK");
  // Frame 10 is 8 frames into the group and 2 into the video, which began at its frame 6.
  EXPECT_EQ(ReadNumber(frames.at(10), {0.5, 0, 1, 1}), 2);
  EXPECT_EQ(ReadNumber(frames.at(11)), 3);
}

}  // namespace
}  // namespace tavrel::test
