/*
 * Checks where a clip lands in the frame and which way round it is shown. The sources are quadrant
 * pictures and videos with a different colour in each corner, so the bounds of the drawn area give
 * its place and size, and the order of the corner colours reveals turns, flips and crops. Corners
 * are read as top left, top right, bottom left, bottom right; an unchanged clip gives "RGBY".
 * Later tests cover moving crops, background colour and opacity.
 */
#include <functional>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

constexpr Region kPillarBox{0.344, 0, 0.656, 1};  // 9:16 in 16:9

std::string AnamorphicVideo() {
  // Each stored pixel is shown twice as wide as it is high, so the 96 columns count as 192 and the
  // clip fills the frame like the plain landscape one.
  return NumberedVideo(
      {.frames = 5, .width = 96, .options = "-vf setsar=2 -c:v libx264 -crf 16 -pix_fmt yuv420p"});
}

TEST(ClipPlacement, DisplayModesPlaceLandscapePortraitAndPhoneClips) {
  struct Source {
    const char* name;
    std::string path;
    const char* corners;
    Region fitted;
  };
  // The fitted region follows from the shown shape: 144 columns are three quarters of 192, which
  // leaves bars of 0.125 on both sides. Phone clips are stored lying down and get their upright
  // shape from the rotation.
  const Source sources[] = {
      {"landscape", NumberedVideo(), "RGBY", {}},
      {"4:3", NumberedVideo({.frames = 5, .width = 144}), "RGBY", {0.125, 0, 0.875, 1}},
      {"portrait", NumberedVideo({.frames = 5, .width = 108, .height = 192}), "RGBY", kPillarBox},
      {"phone", NumberedVideo({.frames = 5, .rotate = 90}), "BRYG", kPillarBox},
      {"phone, other way", NumberedVideo({.frames = 5, .rotate = 270}), "GYRB", kPillarBox},
      {"anamorphic", AnamorphicVideo(), "RGBY", {}},
      {"wide picture", QuadrantsPicture(192, 54), "RGBY", {0, 0.25, 1, 0.75}},
      {"large picture", QuadrantsPicture(1350, 2400), "RGBY", kPillarBox},
  };
  Project project;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const Shot shot = project.AddScene(source.path);
    const Image fit = project.Snapshot();
    EXPECT_TRUE(Near(BoundsOf(fit), source.fitted));
    EXPECT_EQ(Corners(fit, source.fitted), source.corners);

    Ok(qvVESetMediaDisplayMode(shot.clip, TAVREL_DISPLAY_FIT_OVER_BLUR));
    const Image over_blur = project.Snapshot();
    EXPECT_TRUE(Near(BoundsOf(over_blur), {}));
    EXPECT_EQ(Corners(over_blur, source.fitted), source.corners);

    for (const int mode : {TAVREL_DISPLAY_FILL, TAVREL_DISPLAY_STRETCH}) {
      Ok(qvVESetMediaDisplayMode(shot.clip, mode));
      const Image filled = project.Snapshot();
      EXPECT_TRUE(Near(BoundsOf(filled), {})) << mode;
      // The region is larger than the frame to move the points that are read out towards the
      // corners.
      EXPECT_EQ(Corners(filled, {-0.25, -0.25, 1.25, 1.25}), source.corners) << mode;
    }
    // Without this the next source would not be alone in the project.
    Ok(qvVEDeleteScene(shot.scene));
  }
}

TEST(ClipPlacement, FillCropsWhereStretchDistorts) {
  Image tall(108, 192, kRed);
  // Filling keeps 81 / 256 of a 9:16 picture's height, about 0.34 to 0.66. That lies within the
  // blue band, so no red may be left, while stretching keeps the whole height and shows red above
  // and below.
  tall.Fill({0, 0.33, 1, 0.67}, kBlue);
  Project project;
  TavrelClip* clip = project.AddScene(ImageFixture(tall)).clip;
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_FILL));
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot(), kRed), {}));
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_STRETCH));
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot(), kRed), {0, 0.33, 1, 0.67}));
}

TEST(ClipPlacement, TheBlurredCopyIsBlurredAndTurnedLikeTheClip) {
  Project project;
  TavrelClip* clip = project.AddScene(QuadrantsPicture()).clip;
  Ok(qvVESetMediaRotateAngle(clip, 90));
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_FIT_OVER_BLUR));
  const Image frame = project.Snapshot();
  EXPECT_EQ(Corners(frame, {-0.25, -0.25, 1.25, 1.25}), "BRYG");
  // This point lies in the blurred surroundings where red meets green, so it must be a mix of
  // both. The next point is just as close to that border but inside the clip, and must be pure
  // red.
  EXPECT_TRUE(Near(frame.AtFraction(0.95, 0.5), {128, 128, 0}, 40));
  EXPECT_TRUE(Near(frame.AtFraction(0.6, 0.47), kRed));
}

TEST(ClipPlacement, TurnsCropsFlipsAndPlaces) {
  struct Case {
    const char* name;
    std::function<void(TavrelClip*)> edit;
    Region bounds;
    const char* corners;
  };
  // Angles other than quarter turns and crops without area leave the clip as it was. Crop edges
  // may come in reverse order, and a right or bottom edge of 0 in a place counts as 1. The
  // animation angle wraps, so 450 acts as 90, and it turns the clip after fitting: its width
  // becomes 0.5625 of the frame instead of the pillar box.
  const Case cases[] = {
      {"quarter turn", [](auto* c) { Ok(qvVESetMediaRotateAngle(c, 90)); }, kPillarBox, "BRYG"},
      {"half turn", [](auto* c) { Ok(qvVESetMediaRotateAngle(c, 180)); }, {}, "YBGR"},
      {"no right angle", [](auto* c) { Ok(qvVESetMediaRotateAngle(c, 45)); }, {}, "RGBY"},
      {"mirror", [](auto* c) { Ok(qvVESetMediaFlip(c, TAVREL_FLIP_HORIZONTAL)); }, {}, "GRYB"},
      {"flip", [](auto* c) { Ok(qvVESetMediaFlip(c, TAVREL_FLIP_VERTICAL)); }, {}, "BYRG"},
      {"crop", [](auto* c) { Ok(qvVESetMediaClip(c, 1, 0, 0.5, 1)); }, {0.25, 0, 0.75, 1}, "GGYY"},
      {"crop without area", [](auto* c) { Ok(qvVESetMediaClip(c, 0.5, 0, 0.5, 1)); }, {}, "RGBY"},
      {"place",
       [](auto* c) { Ok(qvVESetMediaShowRect(c, 0.5, 0, 0, 0)); },
       {0.5, 0.25, 1, 0.75},
       "RGBY"},
      {"half off the frame",
       [](auto* c) {
         // The left half of the place is outside the frame, so only the right half of the clip
         // remains visible.
         Ok(SetShowRect(c, {-0.5, 0, 0.5, 1}));
       },
       {0, 0, 0.5, 1},
       "GGYY"},
      {"rotate",
       [](auto* c) { Ok(qvVESetMediaAnimationAngle(c, 450)); },
       {0.219, 0, 0.781, 1},
       "BRYG"},
      {"turn, crop, flip",
       [](auto* c) {
         // The crop applies to the turned picture: the upper half of "BRYG" is blue and red, and
         // the flip makes it red and blue. What is left has a shape of 108 by 96 and takes 0.633
         // of the width.
         Ok(qvVESetMediaRotateAngle(c, 90));
         Ok(qvVESetMediaClip(c, 0, 0, 1, 0.5));
         Ok(qvVESetMediaFlip(c, TAVREL_FLIP_HORIZONTAL));
       },
       {0.184, 0, 0.816, 1},
       "RBRB"},
      {"turned to fill, without a place",
       [](auto* c) {
         // Fill has no effect here: the turned clip is still fitted between bars.
         Ok(qvVESetMediaRotateAngle(c, 270));
         Ok(qvVESetMediaDisplayMode(c, TAVREL_DISPLAY_FILL));
       },
       kPillarBox, "GYRB"},
  };
  Project project;
  for (const std::string& path : {QuadrantsPicture(), NumberedVideo(), AnamorphicVideo()}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(path + ": " + test.name);
      const Shot shot = project.AddScene(path);
      project.Snapshot();  // So that the edit meets a clip that is built and open.
      test.edit(shot.clip);
      const Image frame = project.Snapshot();
      EXPECT_TRUE(Near(BoundsOf(frame), test.bounds));
      EXPECT_EQ(Corners(frame, test.bounds), test.corners);
      Ok(qvVEDeleteScene(shot.scene));
    }
  }
}

TEST(ClipPlacement, APhoneClipIsCroppedAndTurnedAsItIsShown) {
  Project project;
  TavrelClip* clip = project.AddScene(NumberedVideo({.frames = 5, .rotate = 90})).clip;
  Ok(qvVESetMediaRotateAngle(clip, 270));
  // The file's own 90 degrees and the 270 set here add up to a full turn, so the number can be
  // read upright.
  EXPECT_EQ(project.NumbersAt({3}), std::vector{3});

  Ok(qvVESetMediaRotateAngle(clip, 0));
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_STRETCH));
  // The crop takes the upper half as the viewer sees it, blue and red, and not the upper half of
  // the stored picture.
  Ok(qvVESetMediaClip(clip, 0, 0, 1, 0.5));
  EXPECT_EQ(Corners(project.Snapshot()), "BRBR");
}

TEST(ClipPlacement, KeyPointsMoveTheCropOnTheFilesClock) {
  Project project;
  TavrelClip* clip = project.AddScene(NumberedVideo({.frames = 75}), 0, 3 * kSecond).clip;
  Ok(qvVESetMediaDynamicClip(clip, 0, kSecond, 0, 0, 0.4F, 0.4F));
  Ok(qvVESetMediaDynamicClip(clip, kSecond, 3 * kSecond, 0.6F, 0, 1, 0.4F));
  EXPECT_EQ(Corners(project.Snapshot(kSecond / 2)), "RRRR");
  // The crop is on its way from the left rectangle to the right one and straddles the middle, so
  // red and green are both in view.
  EXPECT_EQ(Corners(project.Snapshot(3 * kSecond / 2)), "RGRG");
  EXPECT_EQ(Corners(project.Snapshot(5 * kSecond / 2)), "GGGG");

  // The cut makes the timeline start at 2 s of the file, where the crop has already reached the
  // green side. Key points on the timeline's clock would show red here.
  Ok(qvVESetMediaCutTime(clip, 2 * kSecond, 3 * kSecond));
  EXPECT_EQ(Corners(project.Snapshot(0)), "GGGG");
}

TEST(ClipPlacement, KeyPointsThatDoNotFitAreRefused) {
  Project project;
  TavrelClip* clip = project.AddScene(QuadrantsPicture()).clip;
  // Each call takes up two key points, so this loop uses up all the room there is.
  for (int pair = 0; pair < TAVREL_MAX_KEY_POINTS / 2; ++pair) {
    Ok(qvVESetMediaDynamicClip(clip, pair * 2 * kSecond, (pair + 1) * 2 * kSecond, 0, 0, 0.4F,
                               0.4F));
  }
  EXPECT_TRUE(
      FailsWith(qvVESetMediaDynamicClip(clip, 0, kSecond, 0, 0, 1, 1), TAVREL_ERROR_BAD_ARGUMENT));
  // The refused call must not have changed the crop set by the first pair.
  EXPECT_EQ(Corners(project.Snapshot(kSecond)), "RRRR");
}

TEST(ClipPlacement, TheBackgroundColourFillsTheBarsOfAFittedClip) {
  Project project;
  TavrelClip* clip = project.AddScene(QuadrantsPicture(108, 192)).clip;
  // The point at 0.1 is well inside the left bar, which reaches to 0.344.
  const auto bar = [&] { return project.Snapshot().AtFraction(0.1, 0.5); };
  Ok(qvVESetMediaBkColor(clip, TAVREL_COLOR(250, 120, 10)));
  EXPECT_TRUE(Near(bar(), {250, 120, 10}, 1));
  EXPECT_EQ(Corners(project.Snapshot(), kPillarBox), "RGBY");
  // An unknown mode is ignored and leaves the colour of the bars alone as well.
  Ok(qvVESetMediaDisplayMode(clip, 7));
  EXPECT_TRUE(Near(bar(), {250, 120, 10}, 1));

  // Choosing a valid display mode drops the background colour, so the bars are black once the clip
  // is fitted again.
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_FILL));
  Ok(qvVESetMediaDisplayMode(clip, TAVREL_DISPLAY_FIT));
  EXPECT_TRUE(Near(bar(), kBlack));
}

TEST(ClipPlacement, OpacityAndFadesMixWithWhatLiesBelow) {
  for (const std::string& path : {PlainPicture(kRed), StillVideo({kWidth, kHeight, kRed})}) {
    SCOPED_TRACE(path);
    Project project;
    project.AddScene(PlainPicture(kBlue));
    // The video outlasts its scene, and must still fade out with it.
    TavrelClip* clip = project.AddPip(path, {}, 10 * kFrame, 40 * kFrame).clip;
    const auto at = [&](int frame) { return project.Snapshot(frame * kFrame).At(9, 9); };

    Ok(qvVESetMediaViewFadeTime(clip, 10 * kFrame, 4 * kFrame));
    EXPECT_TRUE(Near(at(10), kBlue, 6));
    EXPECT_TRUE(Near(at(15), {128, 0, 128}, 6));
    EXPECT_TRUE(Near(at(25), kRed, 6));
    // Frame 39 has one of the four fade-out frames left: 0.25 of red gives 64, and the blue below
    // gives 191.
    EXPECT_TRUE(Near(at(39), {64, 0, 191}, 6));

    Ok(qvVESetMediaTransparency(clip, 0.5));
    // Opacity and fade multiply: halfway through the fade-in, 0.5 * 0.5 leaves a quarter of red.
    EXPECT_TRUE(Near(at(15), {64, 0, 191}, 6));
    EXPECT_TRUE(Near(at(25), {128, 0, 128}, 6));
  }
}

}  // namespace
}  // namespace tavrel::test
