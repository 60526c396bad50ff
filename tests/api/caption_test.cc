/*
 * Checks captions and caption groups by drawing them over a white scene and looking at the pixels.
 * The fixture adds that scene first, so whatever is not white in a snapshot comes from a caption.
 * Most tests change a caption or group through the API and then compare where it shows, and which
 * colours its corners have, at frames just inside and outside its time range. Groups get their
 * captions through AddTo.
 */
#include "api/project_support.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

constexpr Region kPlace{0.25, 0.5, 0.75, 0.9};
// What BoundsOf is expected to give when nothing differs from the background.
constexpr Region kNowhere{0, 0, 0, 0};

class Captions : public testing::Test {
 protected:
  Captions() { project.AddScene(PlainPicture(kWhite)); }

  Region ShownAt(int frame) { return BoundsOf(project.Snapshot(frame * kFrame), kWhite); }

  // The caption is created with a time of one frame, but in a group it shows for the group's time
  // instead. It fills the bottom 40% of the frame between left and right.
  TavrelClip* AddTo(TavrelScene* group, Color color, float left, float right) {
    TavrelClip* caption =
        qvVECreateCaption(project, PlainPicture(color).c_str(), 0, kFrame, left, 0.6F, right, 1);
    Ok(qvVEAddCaption(project, group, caption));
    return caption;
  }

  Project project;
};

TEST_F(Captions, ACaptionIsStretchedOverItsPlaceWithItsOwnAlpha) {
  Image text = Quadrants(40, 40);
  text.Fill({0.5, 0, 1, 0.5}, {0, 0, 0, 0});
  // Half-transparent blue over white leaves 255 * 127 / 255 = 127 of red and green, the colour
  // checked below at (0.65, 0.8). Corners has no letter for that mix and gives "?".
  text.Fill({0.5, 0.5, 1, 1}, {0, 0, 255, 128});
  project.AddCaption(ImageFixture(text), kPlace, 10 * kFrame, 20 * kFrame);

  const std::vector<Image> frames = DecodeFrames(project.Export());
  ASSERT_EQ(frames.size(), 50U);
  // The end of a range is exclusive: a caption from frame 10 to 20 shows on 10 and 19 but not on
  // 20.
  for (const int frame : {9, 20}) EXPECT_TRUE(Near(BoundsOf(frames[frame], kWhite), kNowhere));
  for (const Image& frame : {frames[10], frames[19], project.Snapshot(10 * kFrame)}) {
    EXPECT_TRUE(Near(BoundsOf(frame, kWhite), kPlace));
    EXPECT_EQ(Corners(frame, kPlace), "RWB?");
    EXPECT_TRUE(Near(frame.AtFraction(0.65, 0.8), {127, 127, 255}));
  }
}

TEST_F(Captions, ACaptionIsMovedBeforeAndAfterItsFirstBuild) {
  TavrelClip* caption = project.AddCaption(QuadrantsPicture(), kPlace, 0, 5 * kFrame);
  // The first round moves the caption before anything has been drawn, the second after the
  // snapshots have built it.
  for (const int start : {10, 30}) {
    Ok(qvVESetCaptionTimeLine(project, caption, start * kFrame, (start + 10) * kFrame));
    for (const int frame : {start - 1, start + 10}) EXPECT_TRUE(Near(ShownAt(frame), kNowhere));
    for (const int frame : {start, start + 9}) EXPECT_TRUE(Near(ShownAt(frame), kPlace));
  }
  // The left half of this place lies outside the frame, so only the right half of the picture,
  // green above yellow, is seen.
  Ok(qvVESetCaptionShowRect(project, caption, -0.25, 0, 0.25, 0.5));
  EXPECT_TRUE(Near(ShownAt(30), {0, 0, 0.25, 0.5}));
  EXPECT_EQ(Corners(project.Snapshot(30 * kFrame), {0, 0, 0.25, 0.5}), "GGYY");

  Ok(qvVESetCaptionStatus(project, caption, 2));
  EXPECT_TRUE(Near(ShownAt(30), kNowhere));
  Ok(qvVESetCaptionStatus(project, caption, 1));
  Ok(qvVESetCaptionAnimation(project, caption, TAVREL_ENTRY_WIPE_FROM_TOP));
  Ok(qvVESetCaptionAnimationTime(project, caption, 4 * kFrame));
  // The caption starts at frame 30, so frame 32 is halfway through the four-frame wipe and shows
  // the upper half of its height of 0.5.
  EXPECT_TRUE(Near(ShownAt(32), {0, 0, 0.25, 0.25}));
}

TEST_F(Captions, ACaptionWithoutAnEndStaysToTheEndOfTheTimeline) {
  TavrelClip* caption = project.AddCaption(QuadrantsPicture(), kPlace);
  Ok(qvVESetCaptionTimeLine(project, caption, kSecond, 0));
  EXPECT_TRUE(Near(ShownAt(24), kNowhere));
  EXPECT_TRUE(Near(ShownAt(49), kPlace));
  // An open-ended caption follows the length of the timeline and doesn't extend it.
  EXPECT_EQ(qvVEGetTotalPlaybackTime(project), 2 * kSecond);
}

TEST_F(Captions, ACaptionsFadeIsAppliedOnce) {
  TavrelClip* caption = project.AddCaption(PlainPicture(kBlack), {}, 10 * kFrame, 40 * kFrame);
  Ok(qvVESetCaptionFadeTime(project, caption, 10 * kFrame, 4 * kFrame));
  // Black over white leaves 255 * (1 - opacity). Frame 15 is halfway through the ten-frame fade-in
  // and gives 128; a fade applied twice would give 191. Frame 39 has one of its four fade-out
  // frames left, so opacity 0.25 gives 191.
  for (const auto& [frame, level] : {std::pair{10, 255}, {15, 128}, {25, 0}, {39, 191}}) {
    EXPECT_NEAR(project.Snapshot(frame * kFrame).At(9, 9).g, level, 4) << frame;
  }
}

TEST_F(Captions, ARefusedRangeFailsAndLeavesTheCaptionUsable) {
  TavrelClip* caption =
      qvVECreateCaption(project, PlainPicture(kRed).c_str(), 2 * kSecond, kSecond, 0, 0, 0, 0);
  // The start lies after the end, which is refused on adding, not on creating. The caption then
  // isn't part of the project, so deleting it fails too, but it can still be corrected and added.
  EXPECT_TRUE(FailsWith(qvVEAddCaption(project, nullptr, caption), TAVREL_ERROR_BAD_ARGUMENT));
  EXPECT_TRUE(FailsWith(qvVEDeleteCaption(project, caption), TAVREL_ERROR_BAD_ARGUMENT));
  Ok(qvVESetCaptionTimeLine(project, caption, 0, kSecond));
  Ok(qvVEAddCaption(project, nullptr, caption));
  EXPECT_TRUE(FailsWith(qvVEAddCaption(project, nullptr, caption), TAVREL_ERROR_BAD_ARGUMENT));
  // A place of all zeros stands for the whole frame.
  EXPECT_TRUE(Near(ShownAt(0), {}));
}

TEST_F(Captions, TheCaptionsOfAGroupShareItsTimeAndGoTogether) {
  TavrelScene* group = qvVECreateGroupCaption(project, 10 * kFrame, 20 * kFrame);
  Ok(qvVEAddGroupCaption(project, group));
  TavrelClip* left = AddTo(group, kRed, 0, 0.9F);
  TavrelClip* right = AddTo(group, kBlue, 0.5F, 1);
  project.AddCaption(PlainPicture(kGreen), {0, 0, 0.5, 0.5});
  const auto corners = [&](int frame) { return Corners(project.Snapshot(frame * kFrame)); };
  // Red reaches to 0.9 and blue starts at 0.5; where they overlap, the caption added later lies on
  // top, so the bottom right corner is blue.
  EXPECT_EQ(corners(9) + corners(19), "GWWWGWRB");

  Ok(qvVESetCaptionFadeTime(project, left, 10 * kFrame, 0));
  // Any caption of the group can be passed to move or delete the whole group. At frame 30 red has
  // just begun its fade-in and is not seen yet; by frame 45 the ten frames are over.
  Ok(qvVEUpdateGroupCaptionTimeline(project, right, 30 * kFrame, 50 * kFrame));
  EXPECT_EQ(corners(19) + corners(30) + corners(45), "GWWWGWWBGWRB");
  Ok(qvVEDeleteGroupCaption(project, right));
  EXPECT_EQ(corners(45), "GWWW");
  Ok(qvVEClearCaptions(project));
  EXPECT_EQ(corners(45), "WWWW");
}

TEST_F(Captions, AGroupShowsAVideoThroughItsMaskBehindItsCaptions) {
  // Red above blue, of which the mask lets the left half through.
  const auto paint = [](Image& image, Region picture, Region mask) {
    image.Fill(picture, kBlue);
    picture.bottom = (picture.top + picture.bottom) / 2;
    image.Fill(picture, kRed);
    mask.right = (mask.left + mask.right) / 2;
    image.Fill(mask, kWhite);
  };
  // Both combined layouts hold a picture and a mask of 96 by 56 each. The separate mask is half
  // that size, so it has to be scaled to the picture.
  Image stacked(96, 112), side_by_side(192, 56), picture(96, 56), mask(48, 28);
  paint(stacked, {0, 0, 1, 0.5}, {0, 0.5, 1, 1});
  paint(side_by_side, {0, 0, 0.5, 1}, {0.5, 0, 1, 1});
  paint(picture, {}, kNowhere);
  paint(mask, kNowhere, {});

  TavrelScene* group = qvVECreateGroupCaption(project, 10 * kFrame, 20 * kFrame);
  Ok(qvVESetGroupCaptionMaskVideoShowRect(project, group, 0.2F, 0.2F, 1, 1));
  Ok(qvVEAddGroupCaption(project, group));
  AddTo(group, kGreen, 0.45F, 0.6F);
  const auto expect_masked = [&](const char* layout) {
    SCOPED_TRACE(layout);
    // The video's place runs from 0.2 to 1, and its left half ends at 0.2 + 0.8 / 2 = 0.6. The
    // green caption covers the bottom right corner because captions lie in front of the video.
    EXPECT_TRUE(Near(ShownAt(15), {0.2, 0.2, 0.6, 1}));
    EXPECT_EQ(Corners(project.Snapshot(15 * kFrame), {0.2, 0.2, 0.6, 1}), "RRBG");
    EXPECT_TRUE(Near(ShownAt(20), kNowhere));
  };
  Ok(qvVESetGroupCaptionMaskVideo1(project, group, StillVideo(stacked).c_str(), 0));
  expect_masked("one above the other");
  Ok(qvVESetGroupCaptionMaskVideo1(project, group, StillVideo(side_by_side).c_str(), 1));
  expect_masked("side by side");
  Ok(qvVESetGroupCaptionMaskVideo2(project, group, StillVideo(picture).c_str(),
                                   StillVideo(mask).c_str()));
  expect_masked("two files");
}

TEST_F(Captions, AGroupsVideoPlaysOnceFromTheGroupsStart) {
  TavrelScene* group = qvVECreateGroupCaption(project, 10 * kFrame, 40 * kFrame);
  Ok(qvVESetGroupCaptionMaskVideo2(project, group, NumberedVideo({.frames = 20}).c_str(),
                                   StillVideo({kWidth, kHeight, kWhite}).c_str()));
  Ok(qvVEAddGroupCaption(project, group));
  // The video has 20 frames and the group lasts 30. Frame 17 shows number 7, and frame 35, which
  // would be number 25, holds the last one, 19. The white mask lets the whole picture through.
  EXPECT_THAT(project.NumbersAt({9, 10, 17, 35}), ElementsAre(-1, 0, 7, 19));
}

}  // namespace
}  // namespace tavrel::test
