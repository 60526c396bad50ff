/*
 * Checks how a project composes its timeline: which scene shows at a time, what lies over what,
 * and what changes when scenes are repeated, disabled, moved or resized. The sources carry a frame
 * number or plain colours, so a result reads as a list of numbers or as a string of corner letters
 * in the order top left, top right, bottom left, bottom right. Many tests take a snapshot, change
 * the project and take another, which checks that an edit reaches a timeline that is already
 * built.
 */
#include <algorithm>
#include <functional>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

// The scenes are added out of order, and only their times decide where they show. Frames 3 and 4
// belong to none of them and read as -1, for no number. The scene without clips spans all ten
// frames and hides nothing.
TEST(Scenes, PicturesAndVideosFollowOneAnotherWithBlackInTheGaps) {
  Project project;
  project.AddScene(NumberedVideo(), 5 * kFrame, 8 * kFrame);
  project.AddScene(ImageFixture(NumberedImage(70, kWidth, kHeight), ".jpg"), 0, 2 * kFrame);
  project.AddScene(ImageFixture(NumberedImage(80, kWidth, kHeight), ".bmp"), 2 * kFrame,
                   3 * kFrame);
  project.AddScene(ImageFixture(NumberedImage(90, kWidth, kHeight), ".webp"), 8 * kFrame,
                   10 * kFrame);
  Ok(qvVEAddScene(project, qvVECreateScene(0, 10 * kFrame)));
  const std::string path = project.Export();
  EXPECT_THAT(FrameNumbers(path), ElementsAre(70, 70, 80, -1, -1, 0, 1, 2, 90, 90));
  EXPECT_EQ(Corners(DecodeFrames(path)[3]), "KKKK");
}

// Each kind reaches less far to the right than the one below it.
TEST(Scenes, KindsAreStackedTheSameInWhateverOrderTheyCome) {
  Image overlay(kWidth, kHeight, {0, 0, 0, 0});
  overlay.Fill({0, 0, 0.6, 1}, kBlue);
  const std::string swap_red_and_blue =
      ShaderDefinition("gl_FragColor = texture2D(inputImageTexture, uv).bgra;");
  const std::function<void(Project&)> adders[] = {
      [&](Project& p) { p.AddScene(PlainPicture(kRed)); },
      [&](Project& p) {
        p.AddPip(PlainPicture(kGreen), {0, 0, 0.8, 1});
      },
      [&](Project& p) { qvVEAddOverlay(p, ImageFixture(overlay).c_str(), 0, kSecond); },
      [&](Project& p) {
        qvVEAddSticker(p, PlainPicture(kWhite).c_str(), 0, kSecond, 0, 0, 0.4F, 1);
      },
      [&](Project& p) {
        p.AddCaption(PlainPicture(kYellow), {0, 0, 0.2, 1});
      },
      [&](Project& p) { qvVEAddFilter(p, swap_red_and_blue.c_str(), 0, kSecond); },
  };
  // From left to right these are the caption, the sticker, the overlay, the picture in picture and
  // the scene, each seen through the filter. It swaps red and blue, so yellow turns cyan, the blue
  // overlay red and the red scene blue, while white and green stay as they are.
  const Color expected[] = {{0, 255, 255}, kWhite, kRed, kGreen, kBlue};

  Project project;
  for (const std::string order : {"012345", "543210", "305142", "451203"}) {
    for (const char kind : order) {
      adders[kind - '0'](project);
      // Builds the project after each addition, so that the next kind has to find its place among
      // layers already there.
      project.Snapshot();
    }
    const Image frame = project.Snapshot();
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(Near(frame.AtFraction(0.1 + 0.2 * i, 0.5), expected[i])) << order << ", " << i;
    }
    // Both calls are needed for an empty start. A filter left from the last order would swap the
    // colours a second time and so cancel the new one.
    Ok(qvVEClearScenes(project));
    Ok(qvVEClearCaptions(project));
  }
}

TEST(Scenes, LevelsOrderPicturesInPicture) {
  Project project;
  TavrelScene* red = project.AddPip(PlainPicture(kRed), {0, 0, 1, 0.5}).scene;
  TavrelScene* green = project.AddPip(PlainPicture(kGreen), {0, 0, 0.5, 1}).scene;
  TavrelScene* blue = project.AddPip(PlainPicture(kBlue), {}).scene;
  // With no level set, the one added last lies on top, and blue covers the whole frame.
  EXPECT_EQ(Corners(project.Snapshot()), "BBBB");
  Ok(qvVESetPIPSceneLevel(project, red, 2));
  Ok(qvVESetPIPSceneLevel(project, green, 1));
  // Red covers the top half and green the left half. Red wins the top left corner by its higher
  // level, and blue, whose level is untouched, shows only at the bottom right.
  EXPECT_EQ(Corners(project.Snapshot()), "RRGB");
  Ok(qvVESetPIPSceneLevel(project, green, 3));
  Ok(qvVESetPIPSceneLevel(project, blue, -1));
  EXPECT_EQ(Corners(project.Snapshot()), "GRGB");
}

TEST(Scenes, ClipsLieInTheirOrderAboveAllBackgrounds) {
  Project project;
  project.AddScene(PlainPicture(kBlack));
  const Shot shot = project.AddScene(PlainPicture(kRed));
  Ok(SetShowRect(shot.clip, {0, 0, 0.5, 0.5}));
  TavrelClip* green = qvVESceneCreateMedia(PlainPicture(kGreen).c_str());
  Ok(qvVESetMediaBkColor(green, TAVREL_COLOR(0, 0, 255)));
  Ok(SetShowRect(green, {0, 0, 0.6, 0.6}));
  Ok(qvVESceneAddMediaHandle(shot.scene, green));
  // Green was added later and covers red. Its blue background fills the rest of the frame and
  // hides the black scene below.
  EXPECT_EQ(Corners(project.Snapshot()), "GBBB");

  Ok(qvSetMediaScenceBottomMost(nullptr, green));
  // Green now lies under red, yet its background does not cover red and still lies below both
  // clips.
  EXPECT_EQ(Corners(project.Snapshot()), "RBBB");
  Ok(qvVESceneDeleteMedia(green));
  EXPECT_EQ(Corners(project.Snapshot()), "RKKK");
  Ok(qvVESceneClearMedia(shot.scene));
  EXPECT_EQ(Corners(project.Snapshot()), "KKKK");
  EXPECT_TRUE(qvVESceneAddMedia(shot.scene, QuadrantsPicture().c_str()));
  EXPECT_EQ(Corners(project.Snapshot()), "RGBY");
}

TEST(Scenes, ARepeatingSceneStartsAgainAfterItsLastClip) {
  Project project;
  const Shot shot = project.AddScene(NumberedVideo({.frames = 7}), 5 * kFrame, 2 * kSecond);
  TavrelClip* still =
      qvVESceneAddMedia(shot.scene, ImageFixture(NumberedImage(70, kWidth, kHeight)).c_str());
  Ok(qvVESetMediaTimeLine(still, 7 * kFrame, 10 * kFrame));
  // The scene starts at frame 5, so frame 11 is its frame 6, the video's last, and frame 12 its
  // frame 7, where the still begins. Frame 15 is past the still's end.
  EXPECT_THAT(project.NumbersAt({11, 12, 15}), ElementsAre(6, 70, -1));
  Ok(qvVESetSceneRepeat(shot.scene, 1));
  // The clips end at frame 10 of the scene, which becomes the period. Frame 24 is 19 into the
  // scene, thus 9 in the second round and on the still; frame 38 is 33 in, thus 3 in the fourth.
  EXPECT_THAT(project.NumbersAt({11, 12, 15, 24, 38}), ElementsAre(6, 70, 0, 70, 3));
}

TEST(Scenes, ASceneDisabledBeforeItsBuildStaysDisabled) {
  Project project;
  project.AddScene(PlainPicture(kRed));
  TavrelScene* scenes[] = {project.AddPip(PlainPicture(kBlue), {0, 0, 0.5, 0.5}).scene,
                           qvVEAddSticker(project, StillVideo({kWidth, kHeight, kGreen}).c_str(), 0,
                                          kSecond, 0.5, 0, 1, 1)};
  // No snapshot has been taken yet, so the status is set on scenes that are still to be built.
  for (TavrelScene* scene : scenes) Ok(qvVESetSceneStatus(scene, 0));
  EXPECT_EQ(Corners(project.Snapshot()), "RRRR");
  for (TavrelScene* scene : scenes) Ok(qvVESetSceneStatus(scene, 1));
  // The green video sticker reads as yellow over red, so it is blended with what lies beneath
  // instead of covering it.
  EXPECT_EQ(Corners(project.Snapshot()), "BYRY");
}

TEST(Scenes, AMovedSceneTakesItsClipsAlongAndShortensTheTimeline) {
  Project project;
  const Shot video = project.AddScene(NumberedVideo(), 10 * kFrame, 2 * kSecond);
  const Shot picture =
      project.AddScene(ImageFixture(NumberedImage(70, kWidth, kHeight)), 0, 2 * kFrame);
  Ok(qvVESetMediaTimeLine(picture.clip, 0, 2 * kFrame));
  EXPECT_THAT(project.NumbersAt({1, 12}), ElementsAre(70, 2));

  Ok(qvVEUpdateSceneTimeline(video.scene, 0, 3 * kFrame));
  Ok(qvVEUpdateSceneTimeline(picture.scene, 3 * kFrame, 6 * kFrame));
  // The picture's clip had been given two frames and now fills the three of its scene. The export
  // ends after 6 frames, though the video's scene once ran to 2 s.
  EXPECT_THAT(FrameNumbers(project.Export()), ElementsAre(0, 1, 2, 70, 70, 70));
}

TEST(Scenes, EverythingIsPlacedAgainForANewFrameSize) {
  const auto fill = [](Project& project) {
    Ok(qvVESetMediaDisplayMode(project.AddScene(NumberedVideo(), 0, 4 * kFrame).clip,
                               TAVREL_DISPLAY_FIT_OVER_BLUR));
    TavrelClip* pip = project.AddPip(QuadrantsPicture(), {0.5, 0, 1, 0.3}, 0, 4 * kFrame).clip;
    Ok(qvVESetMediaMaskVideo(pip, StillVideo(Ramp()).c_str()));
    project.AddCaption(QuadrantsPicture(), {0, 0.8, 0.5, 1}, 0, 4 * kFrame);
    qvVEAddSticker(project, NumberedVideo().c_str(), 0, 4 * kFrame, 0, 0, 0.4F, 0.2F);
    qvVEAddMosaic(project, 0.3F, 0.6F, 0.8F, 0.9F, 0, 4 * kFrame);
  };
  Project resized;
  fill(resized);
  // Builds everything at the old size first. Without this the resize would have nothing to place
  // again.
  resized.Snapshot();
  resized.Resize(144, 256);
  Project fresh(144, 256);
  fill(fresh);
  EXPECT_LT(MeanDifference(DecodeFrames(resized.Export()).at(2), fresh.Snapshot(2 * kFrame)), 4);
  // Snapshots go through no encoder, so the resized project has to match the fresh one exactly,
  // while the exported frame above is allowed a small loss.
  EXPECT_EQ(MeanDifference(resized.Snapshot(kFrame), fresh.Snapshot(kFrame)), 0);
}

}  // namespace
}  // namespace tavrel::test
