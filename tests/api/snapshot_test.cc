/*
 * Checks the ways to get a still: from the composed project, as a file, in the quick form that
 * leaves most layers out, and from a single clip. The full snapshot is held against the export,
 * and the others against known numbers and colours. Corner letters run top left, top right, bottom
 * left, bottom right.
 */
#include "api/project_support.h"

namespace tavrel::test {
namespace {

TEST(Snapshot, ItEqualsTheExportedFrameOfItsTime) {
  Project project;
  // The scenes overlap from frame 10 to 15, the length of the transition, so frames 12 and 13
  // below are blends of both.
  const Shot first = project.AddScene(NumberedVideo({.rotate = 90}), 0, 15 * kFrame);
  Ok(qvVESetMediaDisplayMode(first.clip, TAVREL_DISPLAY_FIT_OVER_BLUR));
  Ok(qvVESetSceneTransitionWithGrayImage(project, first.scene, ImageFixture(Ramp(), ".jpg").c_str(),
                                         5 * kFrame));
  Ok(qvVESetMediaSaturation(project.AddScene(NumberedVideo(), 10 * kFrame, kSecond).clip, -50));
  TavrelClip* caption = project.AddCaption(QuadrantsPicture(), {0, 0.7, 0.5, 1}, 0, kSecond);
  Ok(qvVESetCaptionAnimation(project, caption, TAVREL_ENTRY_SPIN_CLOCKWISE));
  qvVEAddSticker(project, NumberedWebp(7, 40).c_str(), 0, kSecond, 0.5, 0, 1, 0.3F);
  Ok(qvVESetVideoBitrate(project, 5000));

  const std::vector<Image> frames = DecodeFrames(project.Export());
  ASSERT_EQ(frames.size(), 25U);
  // The order jumps about and steps back from 13 to 12, so a snapshot cannot depend on the one
  // taken before it.
  for (const int frame : {0, 1, 13, 12, 24, 7}) {
    SCOPED_TRACE(frame);
    // Chroma subsampling is all that the export loses.
    const Image snapshot = project.Snapshot(frame * kFrame);
    EXPECT_LT(MeanDifference(snapshot, frames[frame]), 4);
    // The neighbouring frame has to differ by more than the tolerance, or a snapshot one frame off
    // would pass as well. Frame 0 has none before it and is held against frame 1.
    EXPECT_GT(MeanDifference(snapshot, frames[frame == 0 ? 1 : frame - 1]), 4);
    EXPECT_EQ(snapshot.At(5, 5).a, 255);
    // A time anywhere within a frame gives that frame, up to its last microsecond.
    EXPECT_EQ(MeanDifference(project.Snapshot(frame * kFrame + kFrame - 1), snapshot), 0);
  }
}

TEST(Snapshot, ItIsCroppedToTheShapeAskedForAndSavedAsAFile) {
  Image framed(kWidth, kHeight, kWhite);
  framed.Fill({0.2, 0, 0.8, 0.5}, kRed);
  framed.Fill({0.2, 0.5, 0.8, 1}, kBlue);
  Project project;
  project.AddScene(ImageFixture(framed));
  const TempDir folder;
  for (const char* name : {"frame.png", "frame.jpg", "frame.bmp"}) {
    Ok(qvVEGetSnapShot2(project, kSecond, 51, 51, (folder / name).c_str()));
    const Image saved = DecodeImage(folder / name);
    EXPECT_EQ(saved.width, 51);
    // The white sides have to be cut off; squeezing the picture into the square would keep them.
    // The rectangle reaches past the image on both sides, which moves the probes outwards to where
    // white would show.
    EXPECT_EQ(Corners(saved, {-0.25, 0, 1.25, 1}), "RRBB") << name;
  }
  for (const char* name : {"missing/frame.png", "frame.xyz"}) {
    EXPECT_TRUE(FailsWith(qvVEGetSnapShot2(project, 0, 64, 36, (folder / name).c_str()),
                          TAVREL_ERROR_WRITE));
  }
}

TEST(Snapshot, TheQuickOneGivesTheLowestClipAsRgba) {
  Project project;
  TavrelScene* first = project.AddScene(QuadrantsPicture(108, 192), 0, kSecond).scene;
  const Shot second = project.AddScene(NumberedVideo(), kSecond, 2 * kSecond);
  // The transition runs after the cut, for the first 10 frames of the second scene, so frame 5
  // falls within it and frame 17 after it.
  Ok(qvVESetSceneTransitionMode(project, first, TAVREL_TRANSITION_AFTER_CUT));
  Ok(qvVESetSceneTransitionWithGrayImage(project, first, ImageFixture(Ramp(), ".jpg").c_str(),
                                         10 * kFrame));
  Ok(qvVESetMediaBkColor(second.clip, TAVREL_COLOR(255, 255, 255)));
  project.AddPip(PlainPicture(kWhite), {});

  Image image(96, 54);
  for (const int frame : {5, 17}) {
    Ok(qvVEGetSnapShotLite(project, kSecond + frame * kFrame, 96, 54, image.bgra.data()));
    EXPECT_EQ(ReadNumber(image), frame);
    // The numbers show that neither the transition nor the white picture in picture is drawn.
    // Image holds BGRA and the call writes RGBA, so red and blue trade places, and yellow turns
    // into cyan, which has no letter.
    EXPECT_EQ(Corners(image), "BGR?");
  }
}

TEST(Snapshot, AClipGivesThePictureThatItLastShowed) {
  Project project;
  TavrelClip* clip = project.AddPip(NumberedVideo(), {0, 0, 0.5, 0.5}).clip;
  Image image(96, 96);
  // The clip has not been drawn yet, so there is no picture to give.
  EXPECT_TRUE(
      FailsWith(qvVEGetMediaSnapshot(clip, 96, 96, image.bgra.data()), TAVREL_ERROR_BAD_ARGUMENT));
  project.Snapshot(9 * kFrame);
  Ok(qvVEGetMediaSnapshot(clip, 96, 96, image.bgra.data()));
  EXPECT_EQ(ReadNumber(image), 9);
  // The clip fills only a quarter of the project's frame, but its snapshot holds its whole picture
  // at the size asked for.
  EXPECT_EQ(Corners(image), "RGBY");
}

TEST(Snapshot, ItNeedsASceneButNoSoundFileAndOutlivesAnIdleStop) {
  Project project;
  Image image(8, 8);
  for (const auto take : {qvVEGetSnapShot, qvVEGetSnapShotLite}) {
    EXPECT_TRUE(FailsWith(take(project, 0, 8, 8, image.bgra.data()), TAVREL_ERROR_BAD_ARGUMENT));
  }
  project.AddScene(QuadrantsPicture());
  // Adding a sound file that does not exist succeeds, and the snapshots below work in spite of it.
  EXPECT_TRUE(qvVEAddAudioMedia(project, "missing.mp3", 1, 0, 0, 0, kSecond));
  for (int round = 0; round < 2; ++round) {
    // No snapshot is running here, so the stop must not carry over and cancel the next one.
    Ok(qvVEStopSnapShot(project));
    EXPECT_EQ(Corners(project.Snapshot()), "RGBY");
  }
}

}  // namespace
}  // namespace tavrel::test
