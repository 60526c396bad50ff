/*
 * Changes a project while its preview plays or stands paused, and checks that the window shows the
 * result without a restart. CheckEveryEdit applies the shared list of edits to the previewed
 * project and to a second one without a preview, whose snapshot says what the window should show.
 * The other tests work out the expected frame number or colour by hand. Callers of CheckEveryEdit
 * run PlayFromTheMiddle first, because the edits are compared at half of kEndless.
 */
#include <filesystem>
#include <set>
#include <thread>

#include "api/preview/live_edits.h"
#include "api/preview/preview_support.h"

namespace tavrel::test {
namespace {

class LiveEditing : public PreviewTest {
 protected:
  /// Each edit must show what it gives in a project that has never been previewed.
  void CheckEveryEdit() {
    Project reference;
    for (const LiveEdit& edit : LiveEdits()) {
      SCOPED_TRACE(edit.name);
      Stage expected = Restage(reference);
      Stage stage = Restage(project_);
      // Taken after both stages are rebuilt, so that no edit is judged on top of the one before
      // it.
      const Image before = reference.Snapshot(kEndless / 2);
      ASSERT_TRUE(Shows(before));

      Ok(edit.apply(expected));
      Ok(edit.apply(stage));
      const Image after = reference.Snapshot(kEndless / 2);
      // Shows allows a difference of 1, so an edit has to change more than that, or the old
      // picture could pass for the new one.
      EXPECT_GT(MeanDifference(before, after), 2);
      EXPECT_TRUE(Shows(after));
    }
  }

  /// A track keeps the timeline from ending while it has no scene.
  void PlayFromTheMiddle() {
    // CheckEveryEdit clears the scenes before each edit. Without this track the timeline would be
    // empty for a moment, and a playing preview would finish.
    qvVEAddAudioMedia(project_, SoundFixture(Tones({440}, 1)).c_str(), 1, 0, 0, 0, kEndless);
    Ok(qvVEPreview(project_));
    Ok(qvVEPreviewSeek(project_, kEndless / 2));
  }

 private:
  static Stage Restage(Project& project) {
    Ok(qvVEClearScenes(project));
    Ok(qvVEClearCaptions(project));
    return {project, QuadrantsPicture(), kEndless};
  }
};

TEST_F(LiveEditing, EveryFamilyOfSettersShowsWhilePaused) {
  PlayFromTheMiddle();
  Ok(qvVEPreviewPause(project_));
  const int64_t position = Position();
  CheckEveryEdit();
  EXPECT_EQ(Position(), position);
}

TEST_F(LiveEditing, EveryFamilyOfSettersShowsAndLeavesItPlaying) {
  PlayFromTheMiddle();
  CheckEveryEdit();
  EXPECT_TRUE(Plays());
  EXPECT_EQ(finishes_, 0);
}

TEST_F(LiveEditing, ThePictureKeepsMovingDuringASliderDrag) {
  const Shot shot = AddLoop();
  Ok(qvVEPreview(project_));
  std::set<int> seen;
  int step = 0;
  EXPECT_TRUE(Eventually([&] {
    // An edit comes about every 30 ms, sooner than the next 40 ms frame. A preview that began its
    // frame anew on each edit would never get through 21 different numbers.
    Ok(qvVESetMediaBright(shot.clip, ++step % 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    seen.insert(ReadNumber(display_.Screenshot(window_)));
    return seen.size() > 20;
  }));
}

TEST_F(LiveEditing, CutSpeedAndTransitionShowOnThePausedFrame) {
  const Shot first = project_.AddScene(NumberedVideo());
  StartPausedAt(10 * kFrame);
  Ok(qvVESetMediaCutTime(first.clip, 5 * kFrame, 2 * kSecond));
  // The clip now starts at its frame 5 and the preview stands 10 frames in, so 5 + 10 = 15 shows.
  // At double speed it is 5 + 10 * 2 = 25.
  EXPECT_TRUE(ShowsNumber(15));
  Ok(qvVESetMediaPlaySpeed(first.clip, 2));
  EXPECT_TRUE(ShowsNumber(25));

  project_.AddScene(PlainPicture(kRed), kSecond, kEndless);
  // A second has 25 frames, so this is five frames into the red scene and within the one-second
  // transition.
  Ok(qvVEPreviewSeek(project_, 30 * kFrame));
  const std::string green = ShaderDefinition("gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);");
  Ok(qvVESetSceneTransitionWithShader(project_, first.scene, green.c_str(), kSecond));
  EXPECT_TRUE(Shows(Image(kWidth, kHeight, kGreen)));
  Ok(qvVEDeleteSceneTransition(project_, first.scene));
  EXPECT_TRUE(Shows(Image(kWidth, kHeight, kRed)));
}

TEST_F(LiveEditing, AnExportAtAnotherSizeEndsThePreviewWhichThenWorksAgain) {
  const Shot shot = project_.AddScene(NumberedVideo(), 0, kEndless);
  project_.AddCaption(PlainPicture(kWhite), {0.9, 0, 1, 0.2}, 0, 10 * kFrame);
  Ok(qvVEPreview(project_));
  Ok(qvVESetMediaCutTime(shot.clip, 20 * kFrame, 2 * kSecond));
  Ok(qvVEPreviewPause(project_));
  // The cut starts at frame 20 and ten frames are left, so both the export and the preview run
  // from 20 to 29.
  Ok(qvVEUpdateSceneTimeline(shot.scene, 0, 10 * kFrame));
  project_.Resize(320, 180);
  const std::string path = project_.Export();
  EXPECT_EQ(Probe(path, "stream=width,height", "v"), "320,180");
  EXPECT_EQ(FrameNumbers(path), Sequence(20, 10));
  EXPECT_TRUE(Near(DecodeImage(path).AtFraction(0.95, 0.1), kWhite));
  // The export ended the preview, but that does not count as a finish.
  EXPECT_EQ(finishes_, 0);

  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Finishes(1));
  const Image last = display_.Screenshot(window_);
  EXPECT_EQ(ReadNumber(last), 29);
  EXPECT_TRUE(Near(last.AtFraction(0.95, 0.1), kWhite));
}

TEST_F(LiveEditing, AnEditThatCannotBeShownIsTakenBack) {
  AddLoop();
  const TempDir folder;
  const std::string path = WriteFile(folder / "gone.mp4", ReadFile(NumberedVideo()));
  // Twice as long as the loop, so the total time would give it away if the refused scene stayed in
  // the project.
  TavrelScene* scene = qvVECreateScene(0, 2 * kEndless);
  qvVESceneAddMedia(scene, path.c_str());
  std::filesystem::remove(path);

  Ok(qvVEPreview(project_));
  EXPECT_LT(qvVEAddScene(project_, scene), 0);
  EXPECT_EQ(qvVEAddAudioMedia(project_, path.c_str(), 1, 0, 0, 0, kSecond), nullptr);
  EXPECT_EQ(qvVEGetTotalPlaybackTime(project_), kEndless);
  EXPECT_TRUE(Plays());
  // A refused scene still belongs to the caller, who has to delete it.
  Ok(qvVEDeleteScene(scene));
}

TEST_F(LiveEditing, DeletingEverySceneLeavesBlackAndEndsAPlayingPreview) {
  const Image black(kWidth, kHeight);
  AddLoop();
  StartPausedAt(9 * kFrame);
  Ok(qvVEClearScenes(project_));
  EXPECT_TRUE(Shows(black));
  // An empty timeline reports 0, yet the place sought is kept: frame 9 shows again once there is a
  // loop.
  EXPECT_EQ(Position(), 0);
  AddLoop();
  EXPECT_TRUE(ShowsNumber(9));

  Ok(qvVEPreviewConintue(project_));
  ASSERT_TRUE(Plays());
  Ok(qvVEClearScenes(project_));
  EXPECT_TRUE(Finishes(1));
  EXPECT_TRUE(Shows(black));
}

TEST_F(LiveEditing, AnotherThreadAlwaysLearnsTheLength) {
  const Shot shot = AddLoop();
  // The destructor asks the thread to stop and joins it, so it ends before the project does. The
  // preview starts at step 100, so the length is asked both without and with one.
  const std::jthread asker([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) ASSERT_EQ(qvVEGetTotalPlaybackTime(project_), kEndless);
  });
  for (int step = 0; step < 200; ++step) {
    if (step == 100) Ok(qvVEPreview(project_));
    Ok(qvVESetMediaBright(shot.clip, step));
  }
}

}  // namespace
}  // namespace tavrel::test
