/*
 * Drives a preview through its C calls and judges it by the reported position, the number read off
 * the shown frame and the count of finish callbacks. The PreviewControl tests cover starting,
 * pausing, seeking and stopping, while the FinishCallback tests set the callback against calls
 * made inside it or meanwhile on the test's thread. Playback runs on beside the test, so a moving
 * position is checked by bounds, and an exact one only when paused or at the end.
 */
#include <filesystem>
#include <future>
#include <thread>

#include "api/preview/preview_support.h"

namespace tavrel::test {
namespace {

using PreviewControl = PreviewTest;

TEST_F(PreviewControl, PlaysPausesSeeksContinuesAndStops) {
  AddLoop();
  EXPECT_EQ(qvVEGetTotalPlaybackTime(project_), kEndless);
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Plays());
  const int64_t played = Position();
  Ok(qvVEPreview(project_));
  EXPECT_GE(Position(), played) << "a playing preview just goes on";

  Ok(qvVEPreviewPause(project_));
  Ok(qvVEPreviewPause(project_));
  EXPECT_TRUE(StandsStill());
  // The loop is 50 frames long: 123 frames in, it shows number 23.
  EXPECT_TRUE(ShowsNumber(static_cast<int>(Position() / kFrame % 50)));
  // Covers a jump back, a step to the next frame and both ends of the loop, with 0 and 1 as the
  // last argument.
  for (const int frame : {40, 13, 14, 0, 49}) {
    Ok(qvVEPreviewSeek2(project_, frame * kFrame, frame % 2));
    EXPECT_EQ(Position(), frame * kFrame);
    EXPECT_TRUE(ShowsNumber(frame));
  }
  EXPECT_TRUE(StandsStill());
  Ok(qvVEPreviewConintue(project_));
  EXPECT_GE(Position(), 49 * kFrame);
  EXPECT_TRUE(Plays());

  Ok(qvVEPreviewSeek(project_, kEndless / 2));
  EXPECT_GE(Position(), kEndless / 2);
  EXPECT_TRUE(Plays());

  Ok(qvVEPreviewPause(project_));
  Ok(qvVEPreview(project_));
  EXPECT_LT(Position(), kEndless / 2) << "a paused preview starts again";
  EXPECT_TRUE(Plays());

  Ok(qvVEPreviewStop(project_));
  Ok(qvVEPreviewStop(project_));
  EXPECT_TRUE(StandsStill());
  EXPECT_EQ(finishes_, 0);
}

TEST_F(PreviewControl, PlaysToItsEndOnceAndThenAgain) {
  project_.AddScene(NumberedVideo(), 0, 10 * kFrame);
  int finishes = 0;
  for (const auto start : {qvVEPreview, qvVEPreviewConintue, qvVEPreview}) {
    Ok(start(project_));
    ASSERT_TRUE(Finishes(++finishes));
    // The end lies one past the last frame: ten frames numbered from 0 stop at 10 * kFrame with 9
    // on show. Continuing from there starts over, as a new preview does.
    EXPECT_EQ(Position(), 10 * kFrame);
    EXPECT_EQ(ReadNumber(display_.Screenshot(window_)), 9);
    Ok(qvVEPreviewPause(project_));
  }
  Linger();
  EXPECT_EQ(finishes_, 3);
}

TEST_F(PreviewControl, ASeekOutsideAPreviewShowsItsFrameAndSetsTheStart) {
  AddLoop();
  // Targets out of range are clamped: a negative one shows frame 0, INT64_MAX the loop's last, 49.
  Ok(qvVEPreviewSeek(project_, -kSecond));
  EXPECT_TRUE(ShowsNumber(0));
  Ok(qvVEPreviewSeek(project_, INT64_MAX));
  EXPECT_TRUE(ShowsNumber(49));
  EXPECT_TRUE(StandsStill());
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Finishes(1));

  for (const auto start : {qvVEPreview, qvVEPreviewConintue}) {
    Ok(qvVEPreviewSeek(project_, kEndless / 2 + 20 * kFrame));
    EXPECT_TRUE(ShowsNumber(20));
    Ok(start(project_));
    EXPECT_GT(Position(), kEndless / 2);
    EXPECT_TRUE(Plays());
    Ok(qvVEPreviewStop(project_));
  }
  // A sought start serves once; after the stop, playback begins at the front again.
  Ok(qvVEPreview(project_));
  EXPECT_LT(Position(), kEndless / 2);
}

TEST_F(PreviewControl, AnEmptyProjectOrOneWithNothingToPlayOnDoesNotStart) {
  EXPECT_TRUE(FailsWith(qvVEPreview(project_), TAVREL_ERROR_BAD_ARGUMENT));
  Ok(qvVEPreviewSeek(project_, kSecond));

  Project windowless;
  windowless.AddScene(NumberedVideo());
  Ok(qvVEPreviewInit(windowless));
  EXPECT_TRUE(FailsWith(qvVEPreview(windowless), TAVREL_ERROR_BAD_ARGUMENT));
}

TEST_F(PreviewControl, AFileThatVanishesEndsThePreviewUntilItIsBack) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "late.mp4", ReadFile(NumberedVideo()));
  project_.AddScene(QuadrantsPicture(), 0, kEndless);
  project_.AddScene(path, kEndless, kEndless + 5 * kFrame);
  Ok(qvVEPreview(project_));
  std::filesystem::remove(path);
  // Lands two frames before the second scene, so the seek itself succeeds and playback then runs
  // into the missing file, which ends it without a finish.
  Ok(qvVEPreviewSeek(project_, kEndless - 2 * kFrame));
  EXPECT_TRUE(Eventually([] { return LastErrorKind() == TAVREL_ERROR_MEDIA_NOT_OPENED; }));
  EXPECT_TRUE(StandsStill());
  EXPECT_EQ(finishes_, 0);

  WriteFile(path, ReadFile(NumberedVideo()));
  Ok(qvVEPreviewSeek(project_, kEndless));
  Ok(qvVEPreview(project_));
  EXPECT_TRUE(Finishes(1));
  EXPECT_TRUE(ShowsNumber(4));
  EXPECT_EQ(LastErrorKind(), 0);
}

TEST_F(PreviewControl, ASeekIntoAFileWhoseParameterSetsComeInBandShowsItsFrame) {
  const std::string path = ParameterSetsInBand();
  const std::vector<Image> reference = DecodeFrames(path);
  Ok(qvVESetMediaCutTime(project_.AddScene(path, 0, 100 * kFrame).clip, 0, 100 * kFrame));
  // The first seek opens the file there; the second goes on from it, the third jumps back.
  for (const int number : {75, 98, 66}) {
    Ok(qvVEPreviewSeek(project_, number * kFrame));
    EXPECT_TRUE(ShowsNumber(number));
    EXPECT_TRUE(Shows(reference[number], 3));
  }
}

// The scene lasts two frames, so the callback comes soon after each start.
class FinishCallback : public PreviewTest {
 protected:
  FinishCallback() : shot_(project_.AddScene(NumberedVideo(), 0, 2 * kFrame)) {}

  // The callbacks use the tests' variables.
  void TearDown() override { qvVEVirtualVideoDestory(project_); }

  Shot shot_;
};

TEST_F(FinishCallback, MayMakeAnyCallButDestroyTheProject) {
  // finishes_ goes up only after on_finish_ returns, so the three runs see 0, 1 and 2. The first
  // lengthens the scene to three frames, the first two play again, and the last leaves the sought
  // frame 1 on show.
  on_finish_ = [&] {
    EXPECT_EQ(Position(), qvVEGetTotalPlaybackTime(project_));
    EXPECT_TRUE(FailsWith(qvVEVirtualVideoDestory(project_), TAVREL_ERROR_BUSY));
    Ok(qvVEPreviewStop(project_));
    if (finishes_ == 0) {
      Ok(qvVEUpdateSceneTimeline(shot_.scene, 0, 3 * kFrame));
      EXPECT_EQ(FrameNumbers(project_.Export()), Sequence(0, 3));
    }
    Ok(qvVEPreviewSeek(project_, kFrame));
    if (finishes_ < 2) Ok(qvVEPreview(project_));
  };
  Ok(qvVEPreview(project_));
  EXPECT_TRUE(Finishes(3));
  EXPECT_TRUE(ShowsNumber(1));
}

TEST_F(FinishCallback, DoesNotOutliveAStopEvenWhenItPlaysAgain) {
  on_finish_ = [&] { Ok(qvVEPreview(project_)); };
  for (int round = 0; round < 8; ++round) {
    Ok(qvVEPreview(project_));
    // Without a pause, so that the stop falls between the end and its callback, or into that.
    for (const int before = finishes_; Position() < 2 * kFrame && finishes_ == before;) {
      // The callback's replay can take the position back below the end unnoticed, so a changed
      // count ends the wait too.
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round));
    Ok(qvVEPreviewStop(project_));
    // Read once the stop has returned: from here on, neither a late callback nor the replay it
    // asked for may raise the count.
    const int finishes = finishes_;
    Linger();
    ASSERT_EQ(finishes_, finishes);
  }
}

TEST_F(FinishCallback, IsNotLostToAPauseASeekOrAnEditAtTheEnd) {
  const std::function<int()> calls[] = {[&] { return qvVEPreviewPause(project_); },
                                        [&] { return qvVEPreviewSeek(project_, 0); },
                                        [&] { return qvVESetMediaBright(shot_.clip, 9); }};
  int finishes = 0;
  for (const auto& call : calls) {
    Ok(qvVEPreview(project_));
    while (Position() < 2 * kFrame) std::this_thread::yield();
    // The end is reached but its callback may still be pending, and none of these calls may drop
    // it.
    Ok(call());
    ASSERT_TRUE(Finishes(++finishes));
  }
}

TEST_F(FinishCallback, MayWaitForAThreadThatStopsThePreview) {
  std::promise<void> entered;
  std::mutex host_mutex;
  on_finish_ = [&] {
    entered.set_value();
    const std::lock_guard lock(host_mutex);
  };
  {
    const std::lock_guard lock(host_mutex);
    Ok(qvVEPreview(project_));
    entered.get_future().wait();
    // The callback is stuck on host_mutex, held here, so a stop that waited for it without limit
    // would deadlock.
    Ok(qvVEPreviewStop(project_));
  }
  EXPECT_TRUE(Finishes(1));
}

TEST_F(FinishCallback, IsWaitedForByADestroy) {
  std::atomic<bool> entered = false;
  on_finish_ = [&] {
    entered = true;
    // Preview fails only once the destroy is under way, which keeps the callback running until
    // then; the count of 1 afterwards shows that the destroy waited for it.
    EXPECT_TRUE(Eventually([&] { return qvVEPreview(project_) < 0; }));
  };
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Eventually([&] { return entered.load(); }));
  Ok(qvVEVirtualVideoDestory(project_));
  EXPECT_EQ(finishes_, 1);
}

}  // namespace
}  // namespace tavrel::test
