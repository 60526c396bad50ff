/*
 * Checks how a preview deals with its window: where the picture lies in it, what happens when it
 * is resized, replaced or destroyed, and what is refused. After a window is lost or exchanged, the
 * preview cannot be used until a window has been set and then set up, which Attach does in that
 * order. Lost windows are noticed by the library in its own time, so the tests wait for the error
 * kind before going on. None of these endings may count as a finish.
 */
#include <array>
#include <thread>

#include "api/preview/preview_support.h"

namespace tavrel::test {
namespace {

using testing::FloatEq;
using testing::Pointwise;

using PreviewWindow = PreviewTest;

/// The picture in the middle of a black window.
Image Letterboxed(const Image& picture, int width, int height) {
  Image window(width, height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // The free space is halved in whole pixels: a picture of 256 by 144 in a window of 256 by
      // 256 starts at row 56. The picture must not be larger than the window.
      window.Set(x + (width - picture.width) / 2, y + (height - picture.height) / 2,
                 picture.At(x, y));
    }
  }
  return window;
}

TEST_F(PreviewWindow, ShowsTheExportsFrameLetterboxedAtEverySize) {
  project_.AddScene(NumberedVideo());
  project_.AddCaption(PlainPicture(kWhite), {0.05, 0.05, 0.3, 0.2});
  struct Case {
    int window_width, window_height, width, height;
  };
  // The largest 16:9 picture that fits each window. The first and the last are limited by the
  // width, the second by the height.
  constexpr Case kCases[] = {{256, 256, 256, 144}, {500, 180, 320, 180}, {128, 100, 128, 72}};
  std::vector<Image> expected;
  for (const Case& sizes : kCases) {
    project_.Resize(sizes.width, sizes.height);
    expected.push_back(Letterboxed(DecodeFrames(project_.Export()).at(31), sizes.window_width,
                                   sizes.window_height));
  }

  // Only now, because an export at another size ends a preview. The project keeps its last size,
  // 128 by 72, while the window goes through all three.
  Attach(display_.CreateWindow(256, 256));
  StartPausedAt(31 * kFrame);
  for (size_t i = 0; i < expected.size(); ++i) {
    display_.Resize(window_, expected[i].width, expected[i].height);
    EXPECT_TRUE(Shows(expected[i], /*tolerance=*/3)) << "size " << i;
    // The part of the window that is black on one side. For 320 in 500 it is (1 - 0.64) / 2 =
    // 0.18, so the number is read between 0.18 and 0.82.
    const double side = (1 - 1.0 * kCases[i].width / kCases[i].window_width) / 2;
    const double top = (1 - 1.0 * kCases[i].height / kCases[i].window_height) / 2;
    EXPECT_TRUE(ShowsNumber(31, {side, top, 1 - side, 1 - top}));
  }
}

TEST_F(PreviewWindow, APlayingPreviewFollowsItsWindowAndAPausedOneIsRepaired) {
  project_.AddScene(QuadrantsPicture(), 0, kEndless);
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Shows(Quadrants(kWidth, kHeight)));
  display_.Resize(window_, 320, 320);
  const Image expected = Letterboxed(Quadrants(320, 180), 320, 320);
  EXPECT_TRUE(Shows(expected, 2));

  // As a host does on a resize.
  Ok(qvVESetPreviewWindowsHwnd(project_, window_));
  EXPECT_TRUE(Plays());

  Ok(qvVEPreviewPause(project_));
  // X does not promise to keep what a window showed while another covered it, and a paused preview
  // has no next frame to draw over the damage.
  display_.DestroyWindow(display_.CreateWindow(400, 400));
  Ok(qvVEPreviewRefresh(project_));
  EXPECT_TRUE(Shows(expected, 2));
}

TEST_F(PreviewWindow, SaysWhereThePictureLies) {
  struct Case {
    int width, height;
    std::array<float, 4> rect;
  };
  // The edges are divided by the size of the picture, not of the window, so they can exceed 1. In
  // 801 by 801 the picture is 450 high and starts at (801 - 450) / 2 = 175, rounded down, so it
  // ends at 625. In 1000 by 500 it is 888 wide and runs from 56 to 944.
  constexpr Case kCases[] = {{1280, 720, {0, 0, 1, 1}},
                             {801, 801, {0, 175.0F / 450, 1, 625.0F / 450}},
                             {1000, 500, {56.0F / 888, 0, 944.0F / 888, 1}}};
  std::array<float, 4> rect{};
  for (const Case& sizes : kCases) {
    display_.Resize(window_, sizes.width, sizes.height);
    Attach(window_);
    Ok(qvVEGetValidShowRect(project_, rect.data()));
    EXPECT_THAT(rect, Pointwise(FloatEq(), sizes.rect));
  }
  EXPECT_TRUE(FailsWith(qvVEGetValidShowRect(project_, nullptr), TAVREL_ERROR_BAD_ARGUMENT));

  Ok(qvVESetDisplayRatio(project_, 0));
  EXPECT_TRUE(FailsWith(qvVEGetValidShowRect(project_, rect.data()), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVESetPreviewWindowsHwnd(project_, window_), TAVREL_ERROR_BAD_ARGUMENT));
}

TEST_F(PreviewWindow, WhatIsNoWindowIsRefusedAndThePreviewGoesOn) {
  AddLoop();
  Ok(qvVEPreview(project_));
  const uintptr_t destroyed = display_.CreateWindow(8, 8);
  display_.DestroyWindow(destroyed);
  // The value with bit 32 set would name the real window if it were cut to 32 bits, so the whole
  // value has to be checked.
  for (const uintptr_t id : {uintptr_t{0}, uintptr_t{1}, destroyed, UINTPTR_MAX,
                             window_ | uintptr_t{1} << 32, reinterpret_cast<uintptr_t>(this)}) {
    EXPECT_TRUE(FailsWith(qvVESetPreviewWindowsHwnd(project_, id), TAVREL_ERROR_BAD_ARGUMENT))
        << id;
  }
  EXPECT_TRUE(Plays());
}

TEST_F(PreviewWindow, AnotherWindowEndsThePreviewAndNeedsSettingUp) {
  AddLoop();
  Ok(qvVEPreview(project_));
  const XDisplay::Window doomed = display_.CreateWindow(kWidth, kHeight, 300);
  // Called directly, so window_ still names the old window and StandsStill watches that one.
  Ok(qvVESetPreviewWindowsHwnd(project_, doomed));
  EXPECT_TRUE(StandsStill());
  EXPECT_TRUE(FailsWith(qvVEPreview(project_), TAVREL_ERROR_BAD_ARGUMENT));

  display_.DestroyWindow(doomed);
  EXPECT_TRUE(FailsWith(qvVEPreviewInit(project_), TAVREL_ERROR_BAD_ARGUMENT));
  Attach(window_);
  Ok(qvVEPreview(project_));
  EXPECT_TRUE(Plays());
}

TEST_F(PreviewWindow, ADestroyedWindowEndsThePreviewAndANewOneTakesItUp) {
  AddLoop();
  for (const bool paused : {false, true}) {
    Ok(qvVEPreview(project_));
    ASSERT_TRUE(Plays());
    if (paused) Ok(qvVEPreviewPause(project_));
    // A kind left from an earlier call would end the wait below before the window is even missed.
    ASSERT_EQ(LastErrorKind(), 0);
    display_.DestroyWindow(window_);
    EXPECT_TRUE(Eventually([] { return LastErrorKind() == TAVREL_ERROR_OPENGL; }));
    // Going on is refused in both passes, whether the preview was playing or paused.
    EXPECT_TRUE(FailsWith(qvVEPreviewConintue(project_), TAVREL_ERROR_BAD_ARGUMENT));

    Attach(display_.CreateWindow(kWidth, kHeight));
    Ok(qvVEPreviewSeek(project_, 7 * kFrame));
    EXPECT_TRUE(ShowsNumber(7));
  }
  EXPECT_EQ(finishes_, 0);
}

TEST_F(PreviewWindow, MayBeDestroyedWhileThePreviewIsSetUp) {
  AddLoop();
  for (const int delay_ms : {1, 3, 10, 30, 100}) {
    const XDisplay::Window doomed = display_.CreateWindow(kWidth, kHeight);
    Ok(qvVESetPreviewWindowsHwnd(project_, doomed));
    // Joined at the end of each pass, so the window is gone before the next one is made. The
    // delays let it vanish before, during or after the setup.
    const std::jthread destroyer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      display_.DestroyWindow(doomed);
    });
    // Either result is right, depending on when the window goes, so neither is checked.
    if (qvVEPreviewInit(project_) > 0) qvVEPreview(project_);
  }
  Attach(window_);
  StartPausedAt(7 * kFrame);
  EXPECT_TRUE(ShowsNumber(7));
}

TEST_F(PreviewWindow, ALostDisplayEndsThePreviewAndANewOneTakesItUp) {
  AddLoop();
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Plays());
  display_.Kill();
  EXPECT_TRUE(Eventually([] { return LastErrorKind() == TAVREL_ERROR_OPENGL; }));
  EXPECT_TRUE(FailsWith(qvVEPreview(project_), TAVREL_ERROR_BAD_ARGUMENT));
  // A snapshot needs no display.
  EXPECT_EQ(ReadNumber(project_.Snapshot(3 * kFrame)), 3);

  // Its first window has the id of the old one.
  XDisplay second;
  Attach(second.CreateWindow(kWidth, kHeight));
  Ok(qvVEPreviewSeek(project_, 7 * kFrame));
  const auto shows_seven = [](const Image& image) { return ReadNumber(image) == 7; };
  // ShowsNumber would ask the display that was killed, so the new one is asked directly.
  EXPECT_TRUE(shows_seven(second.WaitForPicture(window_, shows_seven)));
  EXPECT_EQ(finishes_, 0);
}

TEST_F(PreviewWindow, FullScreenShowsACaptionsLargePicture) {
  project_.AddScene(PlainPicture(kBlack), 0, kEndless);
  TavrelClip* caption = project_.AddCaption(PlainPicture(kRed), {}, 0, kEndless);
  Ok(qvVESetCaptionBigSizePath(project_, caption, PlainPicture(kGreen).c_str()));
  StartPausedAt(0);
  for (const int full_screen : {0, 1, 0}) {
    Ok(qvVESetPreviewFullScreen(project_, full_screen));
    EXPECT_TRUE(Shows(Image(kWidth, kHeight, full_screen ? kGreen : kRed)));
    // Full screen changes the preview alone: a snapshot shows the small picture throughout.
    EXPECT_TRUE(Near(project_.Snapshot().AtFraction(0.5, 0.5), kRed));
  }
}

}  // namespace
}  // namespace tavrel::test
