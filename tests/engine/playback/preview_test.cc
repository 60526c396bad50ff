/*
 * Runs the preview on its own threads and checks what its two callbacks are given. Show records
 * frames and Play records sound in one Output under a mutex, and Await wakes on each change to
 * test a condition on it. Finish waits for the end or a failure, stops the view and takes the
 * record, so that a further run starts from an empty one. The tests set up a timeline, start the
 * preview directly or through StartPaused, steer it, and compare picture numbers and, where sound
 * matters, the samples that Mix gives for the same timeline.
 */
#include "engine/playback/preview.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <random>

#include "../mix_support.h"
#include "../timeline_support.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int64_t ms = kMillisecond;

/// What a preview has handed out.
struct Output {
  struct Frame {
    int64_t pts;
    int flags;
    std::vector<int> numbers;
    double sound_before;  ///< The seconds of sound that had been handed out.
  };
  std::vector<Frame> frames;
  Sound sound;
  // Counts empty blocks of samples, which is how the preview reports its end.
  int ends = 0;
  // Counts null frames, which is how the preview reports a failure, even one of the sound.
  int failures = 0;

  // Looks at the last frame alone, so a frame that is followed by another before the waiting
  // thread wakes is missed. Use Reached while the preview is playing.
  bool Shows(int64_t pts) const { return !frames.empty() && frames.back().pts == pts; }
  bool Reached(int64_t pts) const { return !frames.empty() && frames.back().pts >= pts; }
};

class Preview : public testing::Test {
 protected:
  Preview() {
    apiSetPreviewCallback(
        *slide_, [this](const FrameList* frame) { return Show(frame); },
        [this](std::span<const int16_t> samples) { Play(samples); });
  }

  Clip AddVideo(TimeRange timeline) { return AddClip(*slide_, NumberedVideo(), timeline); }
  AudioMedia* AddNoise(TimeRange timeline) {
    return AddSound(*slide_, SoundFixture(Noise(2)), timeline);
  }

  /// Throws when the condition does not come true.
  Output Await(const std::function<bool(const Output&)>& condition) {
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ held, so it must not call Await itself. The result is a copy
    // made under the same lock, which later callbacks cannot change.
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return condition(output_); })) {
      throw std::runtime_error("the preview did not get there");
    }
    return output_;
  }

  /// Waits for the end or a failure, and takes all that the run handed out.
  Output Finish() {
    Await([](const Output& output) { return output.ends + output.failures > 0; });
    // The run must already count as stopped when it reports its end, before apiStopView is called.
    EXPECT_EQ(slide_->play_state, PlayState::Stopped);
    apiStopView(*slide_);
    return std::exchange(output_, {});
  }

  /// Starts a preview that is paused on its first frame, however slowly this thread runs.
  void StartPaused() {
    {
      // Holding the lock over both calls keeps the run from moving on between them. It is let go
      // before Await, so that the run can hand out the frame.
      const std::lock_guard lock(slide_->edit_mutex);
      ASSERT_EQ(apiPreview(*slide_), kOk);
      apiPrewPause(*slide_);
    }
    Await([](const Output& output) { return !output.frames.empty(); });
  }

  /// Runs in the frame callback, and gives its result.
  std::function<int(const FrameList&)> on_frame_ = [](const FrameList&) { return kOk; };

 private:
  // Records the frame under the lock but calls on_frame_ after letting it go, because on_frame_
  // may call Await, which takes the same mutex. A null frame is counted and never reaches
  // on_frame_.
  int Show(const FrameList* frame) {
    {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
      if (!frame) return ++output_.failures;
      output_.frames.push_back(
          {frame->pts, frame->flags, NumbersOn(*frame), output_.sound.Seconds()});
    }
    return on_frame_(*frame);
  }

  void Play(std::span<const int16_t> samples) {
    const std::lock_guard lock(mutex_);
    // An empty block adds one to ends and nothing to the sound.
    output_.ends += samples.empty();
    output_.sound.samples.insert(output_.sound.samples.end(), samples.begin(), samples.end());
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Output output_;

 protected:
  std::unique_ptr<SlideCtx> slide_ = MakeGpuSlide();  // Last, so that its threads end first.
};

TEST_F(Preview, PlaysEveryFrameAndTheExportsSoundAndThenPlaysAgain) {
  AddVideo({0, 400 * ms});
  apiSetAudioMediaPlaySpeed(*slide_, AddNoise({100 * ms, 333 * ms}), 1.5);
  ASSERT_EQ(apiPreviewInit(*slide_), kOk);
  // current_play_time stays at 400 ms after a run, yet the second run must begin at 0 again and
  // give the same output.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(apiPreview(*slide_), kOk);
    const Output output = Finish();
    // 400 ms at 40 ms a frame gives 10 frames, the last at 360 ms. The first and the last carry
    // flags.
    ASSERT_EQ(output.frames.size(), 10);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(output.frames[i].pts, i * kFrame);
      EXPECT_THAT(output.frames[i].numbers, ElementsAre(i));
      EXPECT_EQ(output.frames[i].flags != 0, i == 0 || i == 9) << "forced frames";
    }
    EXPECT_TRUE(output.sound.samples == Mix(*slide_).samples);
    EXPECT_EQ(output.ends, 1);
    EXPECT_EQ(slide_->playback.current_play_time, 400 * ms);
    EXPECT_THAT(slide_->open_media, IsEmpty());
    EXPECT_TRUE(FailsWith(apiPrewConintue(*slide_), ErrorKind::BadArgument));
  }
}

TEST_F(Preview, AHurriedFirstFrameComesOnceBeforeTheWholeOneAndTheSound) {
  apiSetMediaShowFirstFrame(*slide_, AddVideo({0, 2 * kFrame}).media);
  AddClip(*slide_, NumberedVideo({.first_number = 100}), {0, 2 * kFrame});
  AddNoise({0, 2 * kFrame});
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Finish();
  // Two frames of timeline give three callbacks: the first clip alone at 0, both clips at 0, then
  // both at 40 ms. The sound may start only after the second of them.
  ASSERT_EQ(output.frames.size(), 3);
  EXPECT_THAT(output.frames[0].numbers, ElementsAre(0));
  EXPECT_THAT(output.frames[1].numbers, ElementsAre(0, 100));
  EXPECT_EQ(output.frames[1].sound_before, 0);

  // The hurried frame is not repeated in a second run, which opens with the whole one.
  ASSERT_EQ(apiPreview(*slide_), kOk);
  EXPECT_THAT(Finish().frames.at(0).numbers, ElementsAre(0, 100));
}

TEST_F(Preview, NoNumberOfPausesLosesSoundOrLetsThePictureRunAhead) {
  AddVideo({0, kSecond});
  AddNoise({0, kSecond});
  ASSERT_EQ(apiPreview(*slide_), kOk);
  // Goes on until a pause is refused, as the run is then over. Most pauses last 3 ms, but one in
  // thirty lasts 150 ms, so short and long breaks in the sound are both covered.
  for (int i = 0; apiPrewPause(*slide_) == kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 30 == 10 ? 150 : 3));
    if (apiPrewConintue(*slide_) < 0) break;
    apiPrewRefresh(*slide_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Output output = Finish();
  EXPECT_TRUE(output.sound.samples == Mix(*slide_).samples);
  std::vector<int> numbers;
  for (const Output::Frame& frame : output.frames) {
    // One block may be on its way to the callback.
    EXPECT_LE(static_cast<double>(frame.pts) / kSecond, frame.sound_before + 0.0101);
    // A pause or a refresh hands out the same picture again, so repeats are dropped. A picture
    // left out or out of order still shows up in the comparison.
    if (numbers.empty() || frame.numbers.at(0) != numbers.back())
      numbers.push_back(frame.numbers[0]);
  }
  EXPECT_EQ(numbers, Sequence(0, kFps));
}

TEST_F(Preview, APauseForcesTheLastFrameAndARefreshShowsEditsOnIt) {
  const Clip clip = AddVideo({0, kSecond});
  on_frame_ = [&](const FrameList& frame) {
    // Pauses from within the callback. The flags are tested because the pause hands out the same
    // frame again as a forced one, which must not pause once more.
    return frame.pts == 2 * kFrame && frame.flags == 0 ? apiPrewPause(*slide_) : kOk;
  };
  ASSERT_EQ(apiPreview(*slide_), kOk);
  Await([](const Output& output) {
    return output.Shows(2 * kFrame) && output.frames.back().flags == kFrameMustShow;
  });

  apiSetMediaCutTime(*slide_, clip.media, {10 * kFrame, 20 * kFrame});
  EXPECT_EQ(apiPrewRefresh(*slide_), kOk);
  const Output output =
      Await([](const Output& now) { return now.frames.back().flags & kFrameRebuilt; });
  // The cut now starts at picture 10 and the playhead stands 2 frames in, which gives 12. The
  // refresh must not move the playhead.
  EXPECT_THAT(output.frames.back().numbers, ElementsAre(12));
  EXPECT_EQ(slide_->playback.current_play_time, 2 * kFrame);
}

TEST_F(Preview, APausedSeekShowsItsFrameAndPlayGoesOnFromThere) {
  AddVideo({0, kSecond});
  AddNoise({0, kSecond});
  StartPaused();
  // Each pair is the time asked for and the time reached. A time before the start becomes 0, and
  // one past the end becomes 990 ms, 10 ms short of the end.
  for (const auto& [asked, reached] : {std::pair{500 * ms, 500 * ms},
                                       {-kSecond, 0},
                                       {5 * kSecond, 990 * ms},
                                       {810 * ms, 810 * ms}}) {
    // Nine quick seeks come before the one that counts, and none of them may decide where the
    // playhead stays.
    for (int burst = 1; burst < 10; ++burst) apiPreviewSeek2(*slide_, burst * kFrame, false);
    apiPreviewSeek2(*slide_, asked, true);
    const int64_t pts = reached;
    const Output output = Await([&](const Output& now) { return now.Shows(pts); });
    // The source frame nearest to the instant, or the earlier where two are as near.
    EXPECT_THAT(output.frames.back().numbers, ElementsAre((2 * pts + kFrame - 1) / (2 * kFrame)));
    EXPECT_NE(output.frames.back().flags, 0);
    EXPECT_EQ(slide_->playback.current_play_time, pts);
  }
  ASSERT_EQ(apiPrewConintue(*slide_), kOk);
  const Output output = Finish();
  // The sound must be that from 810 ms on and nothing else, so the pause and the seeks may not
  // have let out a single sample.
  EXPECT_TRUE(output.sound.samples == Mix(*slide_, 810 * ms).samples);
  EXPECT_TRUE(output.Shows(24 * kFrame));
}

// The videos on screen after a seek are decoded side by side; each shows its own frame.
TEST_F(Preview, APausedSeekShowsEveryVideoOnScreenAtItsFrame) {
  AddVideo({0, 2 * kSecond});
  for (const int first_number : {100, 200, 300}) {
    AddClip(*slide_, NumberedVideo({.first_number = first_number}), {0, 2 * kSecond});
  }
  AddNoise({0, 2 * kSecond});
  StartPaused();
  // The order jumps both back and forth, up to 49, the last frame of the two seconds. Frame 37
  // must give 37, 137, 237 and 337.
  for (const int frame : {37, 5, 30, 12, 49}) {
    apiPreviewSeek2(*slide_, frame * kFrame, true);
    const Output output = Await([&](const Output& now) { return now.Shows(frame * kFrame); });
    EXPECT_THAT(output.frames.back().numbers,
                ElementsAre(frame, 100 + frame, 200 + frame, 300 + frame));
  }
}

// Their pictures are decoded ahead of their frames while the preview plays, each video on a thread
// of its own; a picture must never go to another frame.
TEST_F(Preview, VideosSideBySidePlayEachOfTheirFrames) {
  AddVideo({0, 600 * ms});
  AddClip(*slide_, NumberedVideo({.first_number = 100}), {0, 600 * ms}, {7 * kFrame, kMaxTime});
  const Clip fast = AddClip(*slide_, NumberedVideo({.first_number = 200}), {0, 600 * ms});
  ASSERT_EQ(apiSetMediaSpeed(*slide_, fast.media, 2), kOk);
  ASSERT_EQ(apiPreviewInit(*slide_), kOk);
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Finish();
  ASSERT_EQ(output.frames.size(), 15);
  for (int i = 0; i < 15; ++i) {
    // The second video is cut 7 pictures in and the third runs at double speed, so the last frame,
    // 14, shows 14, 121 and 228.
    EXPECT_THAT(output.frames[i].numbers, ElementsAre(i, 107 + i, 200 + 2 * i)) << i;
  }
}

// Two of them show one picture of the same file, decoded once and ahead; the third shows it later.
TEST_F(Preview, VideosOfOneFilePlayTheirOwnFramesWhetherTheyShareADecoderOrNot) {
  for (int copy = 0; copy < 2; ++copy) AddVideo({0, 600 * ms});
  AddVideo({2 * kFrame, 600 * ms});
  ASSERT_EQ(apiPreviewInit(*slide_), kOk);
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Finish();
  ASSERT_EQ(output.frames.size(), 15);
  // The third video starts at frame 2: frame 1 has two layers, and frame 2 shows 2, 2 and 0.
  EXPECT_THAT(output.frames[1].numbers, ElementsAre(1, 1));
  for (int i = 2; i < 15; ++i) EXPECT_THAT(output.frames[i].numbers, ElementsAre(i, i, i - 2)) << i;
}

TEST_F(Preview, ASeekAfterTheSoundHasRunOutPlaysItAgain) {
  AddVideo({0, 200 * ms});
  AddNoise({0, 200 * ms});
  bool sought = false;
  on_frame_ = [&](const FrameList& frame) {
    // The time is tested first, so sought is set only at the last frame, at 160 ms. When that
    // frame comes again after the seek, the callback lets the run end.
    if (frame.pts != 4 * kFrame || std::exchange(sought, true)) return kOk;
    return apiPreviewSeek2(*slide_, 50 * ms, true);
  };
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Finish();
  const double seconds = output.sound.Seconds();
  // The seek to 50 ms adds 150 ms of sound to what was heard before it, so the last 0.15 seconds
  // must equal the mix from there. The run still ends once.
  EXPECT_GT(seconds, 0.29);
  EXPECT_TRUE(output.sound.Slice(seconds - 0.15, seconds).samples == Mix(*slide_, 50 * ms).samples);
  EXPECT_EQ(output.ends, 1);
}

TEST_F(Preview, AStopIsNotReportedAndASeekAfterItSetsTheNextStart) {
  AddVideo({0, kSecond});
  StartPaused();
  EXPECT_EQ(apiStopView(*slide_), kOk);
  EXPECT_EQ(slide_->play_state, PlayState::Stopped);
  apiPreviewSeek2(*slide_, 23 * kFrame, true);
  ASSERT_EQ(apiPreviewInit(*slide_), kOk);
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Finish();
  // The record still holds the paused first frame, since Finish was not called before. Frames 23
  // and 24 of the new run follow it.
  ASSERT_EQ(output.frames.size(), 3);
  EXPECT_THAT(output.frames[1].numbers, ElementsAre(23));
  EXPECT_THAT(output.sound.samples, IsEmpty());
  // The one end is that of the second run; the stop added none.
  EXPECT_EQ(output.ends, 1);
}

TEST_F(Preview, SoundAloneNeedsNoFrameCallbackButGroupsDo) {
  EXPECT_TRUE(FailsWith(apiPreviewInit(*slide_), ErrorKind::BadArgument));
  slide_->cb_video_frame_ui = nullptr;
  // 155 ms is no whole number of 10 ms blocks, so the comparison takes in the end of the sound as
  // well.
  AddNoise({0, 155 * ms});
  ASSERT_EQ(apiPreview(*slide_), kOk);
  EXPECT_TRUE(Finish().sound.samples == Mix(*slide_).samples);
  AddVideo({0, kSecond});
  EXPECT_TRUE(FailsWith(apiPreview(*slide_), ErrorKind::BadArgument));
}

TEST_F(Preview, FollowsATimelineThatGrowsShrinksAndEmpties) {
  const Clip first = AddVideo({0, 80 * ms});
  StartPaused();
  AudioMedia* sound = AddNoise({0, 600 * kSecond});
  const Clip second = AddVideo({80 * ms, 600 * kSecond});
  apiPrewConintue(*slide_);
  // Reaching 200 ms shows that the run goes past 80 ms, where the timeline ended when it started.
  Await([](const Output& output) { return output.Reached(200 * ms) && output.sound.Frames() > 0; });
  // A sound cannot be removed while the preview plays; the same call succeeds below once it is
  // paused.
  EXPECT_TRUE(FailsWith(apiClearAudioMedia(*slide_, sound), ErrorKind::BadArgument));

  apiPrewPause(*slide_);
  for (const Clip& clip : {first, second}) ASSERT_EQ(apiClearSlideGroup(*slide_, clip.group), kOk);
  apiPrewConintue(*slide_);
  // The sound still fills the timeline, so frames keep coming, but without layers.
  Await([](const Output& output) { return output.frames.back().numbers.empty(); });

  apiPrewPause(*slide_);
  EXPECT_EQ(apiClearAudioMedia(*slide_, sound), kOk);
  apiPrewConintue(*slide_);
  // With the sound gone too, nothing is left to play and the resumed run must end.
  EXPECT_EQ(Finish().ends, 1);
}

TEST_F(Preview, APictureFarBehindTheSoundSkipsAhead) {
  AddVideo({0, 600 * kSecond});
  AddNoise({0, 600 * kSecond});
  on_frame_ = [&](const FrameList& frame) {
    // Holds up the frame callback at the second frame until over 0.8 seconds of sound are out. The
    // frames up to 600 ms are then late and must be skipped, not shown one by one.
    if (frame.pts == kFrame) Await([](const Output& now) { return now.sound.Seconds() > 0.8; });
    return kOk;
  };
  ASSERT_EQ(apiPreview(*slide_), kOk);
  const Output output = Await([](const Output& now) { return now.Reached(600 * ms); });
  const auto is_late = [](const Output::Frame& frame) {
    return frame.pts > kFrame && frame.pts < 600 * ms && frame.sound_before > 0.8;
  };
  EXPECT_TRUE(std::ranges::none_of(output.frames, is_late));
  apiStopView(*slide_);
}

TEST_F(Preview, AVanishedFileOrARendererThatFailsEndsTheRunOnce) {
  const TempDir folder;
  const std::string video = folder / "video.mp4";
  const std::string sound = folder / "sound.wav";
  const auto restore = [&] {
    WriteFile(video, ReadFile(NumberedVideo()));
    WriteFile(sound, ReadFile(SoundFixture(Noise(2))));
  };
  restore();
  AddClip(*slide_, video, {100 * ms, 600 * kSecond});
  AddSound(*slide_, sound, {100 * ms, 600 * kSecond});
  for (const auto& [vanished, kind] : {std::pair{video, ErrorKind::MediaNotOpened},
                                       {sound, ErrorKind::MediaNotOpened},
                                       {std::string(), ErrorKind::OpenGl}}) {
    // Both files are put back first, so each round has a single cause of failure.
    restore();
    if (vanished.empty()) {
      on_frame_ = [](const FrameList&) { return Fail(ErrorKind::OpenGl); };
    } else {
      std::filesystem::remove(vanished);
    }
    // The start must succeed even with a file gone. The failure comes during the run, once, and
    // takes the place of the end.
    ASSERT_EQ(apiPreview(*slide_), kOk);
    const Output output = Finish();
    EXPECT_EQ(output.failures, 1);
    EXPECT_EQ(output.ends, 0);
    EXPECT_TRUE(FailsWith(slide_->run_error, kind));
    EXPECT_EQ(FailedMediaPath(*slide_), vanished);
  }
}

TEST_F(Preview, ControlsAndEditsInAnyOrderEndInAClose) {
  std::vector<Clip> clips = {AddVideo({0, kSecond})};
  AudioMedia* sound = AddNoise({0, kSecond});
  // The fixed seed repeats the same steps and times on every run, though the threads may still
  // interleave differently.
  std::mt19937 random(7);
  // Times go up to 1.2 s, beyond the first clip and sound, so seeks past their end are covered.
  // Ranges that must not be empty add 1.
  const auto time = [&] { return static_cast<int64_t>(random() % (1200 * ms)); };
  const std::function<void()> steps[] = {
      [&] { apiPreview(*slide_); },
      [&] { apiPrewPause(*slide_); },
      [&] { apiPrewConintue(*slide_) > 0 || apiPreview(*slide_) > 0; },
      [&] { apiStopView(*slide_); },
      [&] { apiPrewRefresh(*slide_); },
      [&] { apiPreviewSeek2(*slide_, time(), true); },
      [&] { apiPreviewSeek2(*slide_, time(), false); },
      [&] {
        apiSetAudioMediaTimeline(*slide_, sound, {0, time()});
      },
      [&] { apiSetAudioMediaEffect(*slide_, sound, static_cast<int>(random() % 19)); },
      [&] { apiSetAudioMediaPlaySpeed(*slide_, sound, 0.5 * static_cast<double>(random() % 4)); },
      [&] {
        clips.push_back(AddVideo({0, time() + 1}));
      },
      [&] {
        // The clip is forgotten only if it was really cleared; a refused call leaves it in the
        // list for later steps.
        if (!clips.empty() && apiClearSlideGroup(*slide_, clips.back().group) > 0) clips.pop_back();
      },
      [&] {
        if (!clips.empty()) apiSetMediaCutTime(*slide_, clips.back().media, {time(), 2 * kSecond});
      },
      [&] {
        const Created<BlendNode> leaf =
            apiAddLeftNode(*slide_, NumberedVideo(), BlendType::Screen, {{0, time() + 1}});
        if (leaf) apiAddBlendTree(*slide_, leaf.record);
      },
      [&] { apiDeleteNode(*slide_, nullptr); },
  };
  for (int i = 0; i < 300; ++i) {
    steps[random() % std::size(steps)]();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    // Calls may be refused, which is why their results are ignored, but none of them may make the
    // run itself fail.
    ASSERT_EQ(slide_->run_error, 0);
  }
  ASSERT_EQ(apiPreview(*slide_), kOk);
  apiPrewPause(*slide_);
  // Destroys the slide with a paused run still open and no stop before it, which must end its
  // threads without hanging.
  slide_.reset();
}

}  // namespace
}  // namespace tavrel::test
