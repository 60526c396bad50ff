/*
 * Checks pictures of a single instant taken in three ways: apiGetSnapShotEx, which draws through
 * the slide's cb_video_encode_frame, apiGetSnapShot, which hands over the top clip's own picture,
 * and apiGetMediaSnapshot, which reads what an item holds since the last frame was built. The test
 * videos carry a number in their frames, so ReadNumber tells which source frame arrived. Corners
 * tells how it was turned, flipped or cropped, as top left, top right, bottom left, bottom right.
 * The later tests check that a snapshot that fails, is stopped or runs beside a preview leaves the
 * slide usable.
 */
#include "engine/export/snapshot.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "engine/export/export.h"
#include "engine/playback/preview.h"
#include "export_support.h"
#include "media/picture/test_pictures.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// The rendered call writes red and blue in the opposite order to Image, so they are swapped before
// a test reads a colour. The image starts white, which lets a test see whether the renderer
// painted over it.
Image Rendered(SlideCtx& slide, int64_t time, Size size = kFrameSize) {
  Image image(size.width, size.height, kWhite);
  EXPECT_EQ(apiGetSnapShotEx(slide, time, ViewOf(image)), kOk) << time;
  SwapRedAndBlue(ViewOf(image));
  return image;
}

// Needs no swap of colours, unlike Rendered: this call already writes them in the order of Image.
Image Quick(SlideCtx& slide, int64_t time, Size size = kFrameSize) {
  Image image(size.width, size.height, kWhite);
  EXPECT_EQ(apiGetSnapShot(slide, time, ViewOf(image)), kOk) << time;
  return image;
}

/// Frames 0 to 19, five frames of nothing, then frames 125 to 149.
std::unique_ptr<SlideCtx> MakeTwoClips() {
  auto slide = MakeRenderingSlide();
  AddClip(*slide, NumberedVideo(), {0, 20 * kFrame});
  AddClip(*slide, NumberedVideo({.first_number = 100}), {kSecond, 2 * kSecond},
          {kSecond, 2 * kSecond});
  return slide;
}

TEST(Snapshot, ShowsTheFrameOfItsTimeInAnyOrder) {
  const auto slide = MakeTwoClips();
  // The times jump back and forth on purpose. The very end, 2 * kSecond, still counts and gives
  // the last frame, 149; one unit before the first clip ends is still frame 19; and frame 40 lies
  // in the second clip, whose numbers start at 100, hence 140.
  const std::pair<int64_t, int> cases[] = {{2 * kSecond, 149},    {0, 0},
                                           {kSecond, 125},        {20 * kFrame - 1, 19},
                                           {7 * kFrame + 100, 7}, {40 * kFrame, 140}};
  for (const auto& [time, number] : cases) {
    EXPECT_EQ(ReadNumber(Rendered(*slide, time)), number) << time;
    EXPECT_EQ(ReadNumber(Quick(*slide, time)), number) << time;
  }
  // The snapshots above went back and forth between two files, yet one entry is left here: taking
  // snapshots must not pile up open files.
  EXPECT_EQ(slide->open_media.size(), 1U);
  EXPECT_EQ(Corners(Rendered(*slide, 0)), "RGBY");
  EXPECT_EQ(Corners(Quick(*slide, 0)), "RGBY");
  EXPECT_EQ(Corners(Rendered(*slide, 22 * kFrame)), "KKKK");

  Image image(8, 8);
  // The range includes its end: 2 * kSecond worked above, and one unit more is refused.
  for (const int64_t time : {int64_t{-1}, 2 * kSecond + 1}) {
    EXPECT_TRUE(FailsWith(apiGetSnapShotEx(*slide, time, ViewOf(image)), ErrorKind::BadArgument));
    EXPECT_TRUE(FailsWith(apiGetSnapShot(*slide, time, ViewOf(image)), ErrorKind::BadArgument));
  }
  // Frame 22 lies in the gap between the clips. The rendered snapshot draws an empty frame there,
  // but the quick one has no clip to take a picture from and fails.
  EXPECT_TRUE(
      FailsWith(apiGetSnapShot(*slide, 22 * kFrame, ViewOf(image)), ErrorKind::BadArgument));
  slide->cb_video_encode_frame = nullptr;
  EXPECT_TRUE(FailsWith(apiGetSnapShotEx(*slide, 0, ViewOf(image)), ErrorKind::BadArgument));
}

TEST(Snapshot, EqualsTheExportedFrameWhenTheRatesDiffer) {
  const TempDir dir;
  const auto slide = MakeRenderingSlide();
  ASSERT_EQ(apiSetPreviewFps(*slide, 10), kOk);
  AddClip(*slide, NumberedVideo(), {0, kSecond});
  // At 10 frames a second, 390 ms belongs to output frame 3, which starts at 300 ms. That is 7.5
  // source frames, so 7 is shown and not 9, the source frame at 390 ms itself.
  const int between_frames = ReadNumber(Rendered(*slide, 390 * kMillisecond));
  const int at_end = ReadNumber(Rendered(*slide, kSecond));

  slide->output.out_path = dir / "out.mp4";
  ASSERT_EQ(apiEditMedia(*slide), kOk);
  const std::vector<int> exported = FrameNumbers(dir / "out.mp4");
  EXPECT_THAT(exported, testing::ElementsAre(0, 2, 5, 7, 10, 12, 15, 17, 20, 22));
  EXPECT_EQ(between_frames, exported.at(3));
  EXPECT_EQ(at_end, exported.back());
}

TEST(Snapshot, IsCroppedToTheTargetsAspect) {
  Image banded(192, 108, kWhite);
  // A square target keeps the middle 108 of 192 columns, 42 to 150. The blue band covers 42.24 to
  // 149.76, so all four corners turn blue only if the crop is centred. At 96 by 54 the aspect is
  // the same, nothing is cut, and the white edge stays.
  banded.Fill({0.22, 0, 0.78, 1}, kBlue);
  const auto slide = MakeRenderingSlide();
  AddClip(*slide, ImageFixture(banded), {0, kSecond});
  for (const auto take : {Rendered, Quick}) {
    EXPECT_EQ(Corners(take(*slide, 0, {50, 50})), "BBBB");
    EXPECT_EQ(take(*slide, 0, {96, 54}).At(5, 5), kWhite);
  }
}

TEST(Snapshot, QuickOneShowsTheUprightCropOfTheClipAndNotItsBackground) {
  for (const auto& slide : {MakeSlide(), MakeRenderingSlide()}) {
    SlideGroup* group = Made(apiCreateSlideGroup(*slide, {0, 3 * kFrame}));
    SlideMedia* clip = Made(apiAddMediaSource(*slide, NumberedVideo({.frames = 5, .rotate = 90})));
    const auto add = [&](SlideMedia* media, TimeRange timeline, Rect crop) {
      Made(apiAddSlideGroupElement(*slide, group, media, {timeline}, {.rt_clip_start = crop}));
    };
    // Elements added later lie on top, so the clip covers its alias and the white background. The
    // alias has a small crop of its own, which would show if the wrong layer were picked.
    add(Made(apiAddMediaSource2(*slide, {255, 255, 255, 255})), {0, 3 * kFrame}, {});
    add(Made(apiDumpMediaSource(*slide, clip)), {0, 2 * kFrame}, {0, 0, 20, 20});
    add(clip, {0, kFrame}, {});
    add(clip, {kFrame, 2 * kFrame}, {0, 120, 108, 192});

    EXPECT_EQ(Corners(Quick(*slide, 0, {54, 96})), "BRYG");
    EXPECT_EQ(Corners(Quick(*slide, kFrame, {54, 36})), "YGYG");
    ASSERT_EQ(apiSetMediaFlip(*slide, clip, kFlipVertical), kOk);
    EXPECT_EQ(Corners(Quick(*slide, 0, {54, 96})), "YGBR");
    // The crop is cut from the upright picture before the flip. It lies in the lower half, Y on
    // the left and G on the right, so turning it over changes nothing; a crop made after the flip
    // would give "BRBR".
    EXPECT_EQ(Corners(Quick(*slide, kFrame, {54, 36})), "YGYG");
    EXPECT_EQ(Corners(Quick(*slide, 2 * kFrame)), "WWWW");
  }
}

TEST(Snapshot, OfAnItemShowsThePictureThatItHolds) {
  const auto slide = MakeRenderingSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), {0, kSecond});
  Image image(96, 96);
  const auto take = [&](SlideMedia* media) {
    return apiGetMediaSnapshot(*slide, media, ViewOf(image));
  };
  // The item holds no picture until a frame that contains it has been built, which is why FrameAt
  // must come first, and again after the angle changes.
  EXPECT_TRUE(FailsWith(take(clip.media), ErrorKind::BadArgument));
  FrameAt(*slide, 9 * kFrame);
  ASSERT_EQ(take(clip.media), kOk);
  EXPECT_EQ(ReadNumber(image), 9);
  ASSERT_EQ(apiSetMediaRotateAngle(*slide, clip.media, 180), kOk);
  FrameAt(*slide, 9 * kFrame);
  ASSERT_EQ(take(clip.media), kOk);
  EXPECT_EQ(Corners(image), "YBGR");

  SlideMedia stranger;
  EXPECT_TRUE(FailsWith(take(&stranger), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(take(nullptr), ErrorKind::BadArgument));
}

TEST(Snapshot, AFailedOrStoppedOneDoesNotSpoilTheNext) {
  const auto slide = MakeTwoClips();
  Image image(8, 8);
  const auto take = [&] { return apiGetSnapShotEx(*slide, 0, ViewOf(image)); };
  const std::function<int()> mishaps[] = {
      [] { return Fail(ErrorKind::Shader); },
      [&] { return apiStopSnapShot(*slide), kOk; },
      [&] { return apiEditStop(*slide), kOk; },
  };
  for (const auto& mishap : mishaps) {
    slide->cb_video_encode_frame = [&](const FrameList&, KernelPixFmt, PixelView) {
      // The second call comes from another thread while the first is still inside its callback. It
      // has to fail at once: if it waited for the first to finish, the join would never return.
      std::jthread([&] { EXPECT_TRUE(FailsWith(take(), ErrorKind::BadArgument)); }).join();
      return mishap();
    };
    // The two stops return kOk from the callback, so the failure reported here comes from the stop
    // itself and not from the drawing.
    EXPECT_TRUE(FailsWith(take(), ErrorKind::General));
    slide->cb_video_encode_frame = DrawTopLayer;
    EXPECT_EQ(ReadNumber(Rendered(*slide, 3 * kFrame)), 3);
  }
}

TEST(Snapshot, LeavesALivePreviewAlone) {
  const TempDir dir;
  const std::string vanishing = WriteFile(dir / "late.mp4", ReadFile(NumberedVideo()));
  std::mutex mutex;
  std::vector<std::pair<int64_t, int>> shown;
  // Declared after mutex and shown, so it is destroyed before them, even when an assertion leaves
  // the test while the preview still plays.
  const auto slide = MakeRenderingSlide();
  const Clip clip = AddClip(*slide, NumberedVideo(), {0, 600 * kSecond});
  ASSERT_EQ(apiSetMediaRepeat(*slide, clip.media), kOk);
  AddClip(*slide, vanishing, {600 * kSecond, 601 * kSecond});
  // Removed after the clip was added, so that a snapshot at 600 seconds fails on a file that the
  // playing preview has not reached.
  std::filesystem::remove(vanishing);
  const auto show = [&](const FrameList* frame) {
    const std::lock_guard lock(mutex);
    if (frame) shown.emplace_back(frame->pts, NumberOn(frame->layers.at(0)));
    return kOk;
  };
  const auto shown_count = [&] {
    const std::lock_guard lock(mutex);
    return shown.size();
  };
  apiSetPreviewCallback(*slide, show, [](std::span<const int16_t>) {});
  ASSERT_EQ(apiPreviewInit(*slide), kOk);
  ASSERT_EQ(apiPreview(*slide), kOk);

  Image image(8, 8);
  while (shown_count() < 10) {
    // The clip repeats every 50 frames. 500 seconds are 12500 frames, a whole number of laps, so
    // 44 frames later the number is 44.
    ASSERT_EQ(ReadNumber(Rendered(*slide, 500 * kSecond + 44 * kFrame)), 44);
    ASSERT_EQ(ReadNumber(Quick(*slide, 2 * kFrame)), 2);
    ASSERT_LT(apiGetSnapShotEx(*slide, 600 * kSecond, ViewOf(image)), 0);
    // No snapshot is running at this point, and the call must not stop the preview instead.
    apiStopSnapShot(*slide);
    ASSERT_EQ(slide->play_state, PlayState::Playing);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(apiStopView(*slide), kOk);
  EXPECT_EQ(slide->run_error, 0);
  EXPECT_TRUE(std::ranges::is_sorted(shown));
  // A snapshot that moved the preview's position would show up here as a time near 500 seconds, or
  // above as times out of order.
  EXPECT_LT(shown.back().first, 500 * kSecond);
  for (const auto& [time, number] : shown) EXPECT_EQ(number, time / kFrame % 50) << time;
}

}  // namespace
}  // namespace tavrel::test
