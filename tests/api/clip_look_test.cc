/*
 * Checks what changes a clip's look: colour settings, look-up pictures, blending, chroma key,
 * masks, mosaics, zooms, animations, host drawing and face reshaping. Each test builds a small
 * project, changes one clip through the API and compares the pixels of a snapshot or an export.
 * Most then take the setting back and check that the clip looks as before, which also shows that a
 * change reaches a clip that has already been drawn. Numbered videos tell which source frame is on
 * screen.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "api/project_support.h"
#include "support/portrait.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

constexpr Color kTan{180, 120, 90};
constexpr Region kNowhere{0, 0, 0, 0};

Color Centre(Project& project, int64_t time = 0) {
  return project.Snapshot(time).AtFraction(0.5, 0.5);
}

/// A look-up picture that swaps red and blue.
std::string SwappingLookup() {
  Image table(512, 512);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      // The table is 8 by 8 tiles of 64 by 64 pixels: the tile stands for the blue input, the row
      // in it for green and the column for red. Writing the tile number to red and the column to
      // blue swaps the two. Pixel (63, 0), the entry for pure red, holds pure blue.
      table.Set(x, y, {(y / 64 * 8 + x / 64) * 255 / 63, y % 64 * 255 / 63, x % 64 * 255 / 63});
    }
  }
  return ImageFixture(table);
}

Image WhiteOnTheLeft() {
  Image mask(kWidth, kHeight);
  mask.Fill({0, 0, 0.5, 1}, kWhite);
  return mask;
}

TEST(ClipLook, EachColourSettingPullsItsOwnWayAndZeroUndoesIt) {
  struct Case {
    const char* name;
    int (*set)(TavrelClip*, int);
    int value;
    std::function<bool(Color)> holds;
  };
  // Each check compares with the unchanged tan of 180, 120, 90 and asks only for a shift in the
  // right direction, so it doesn't depend on the exact formula. A value out of range must leave
  // the colour as it was.
  const Case cases[] = {
      {"brighter", qvVESetMediaBright, 60, [](Color c) { return c.g > 140 && c.b > 110; }},
      {"darkest", qvVESetMediaBright, -255, [](Color c) { return c.r < 5; }},
      {"out of range", qvVESetMediaBright, 256, [](Color c) { return bool(Near(c, kTan, 4)); }},
      {"more contrast", qvVESetMediaContrast, 50, [](Color c) { return c.r > 190 && c.b < 82; }},
      {"less contrast", qvVESetMediaContrast, -50, [](Color c) { return c.r < 170 && c.b > 98; }},
      {"grey", qvVESetMediaSaturation, -100, [](Color c) { return std::abs(c.r - c.b) < 4; }},
      {"vivid", qvVESetMediaSaturation, 60, [](Color c) { return c.r - c.b > 110; }},
      {"warm", qvVESetMediaWhiteBalance, 60, [](Color c) { return c.r > 185 && c.b < 85; }},
      {"cool", qvVESetMediaWhiteBalance, -60, [](Color c) { return c.r < 175 && c.b > 95; }},
      {"fair skin", qvVESetMediaBeautyBrightIntensity, 100, [](Color c) { return c.g > 130; }},
      {"rosy skin", qvVESetMediaBeautyToneIntensity, 100, [](Color c) { return c.r - c.g > 66; }},
  };
  // Pictures and videos both have to pass, with the same settings and limits.
  for (const std::string& path : {PlainPicture(kTan), StillVideo({kWidth, kHeight, kTan})}) {
    Project project;
    TavrelClip* clip = project.AddScene(path).clip;
    for (const Case& test : cases) {
      SCOPED_TRACE(path + ": " + test.name);
      Ok(test.set(clip, test.value));
      const Color changed = Centre(project);
      EXPECT_TRUE(test.holds(changed)) << changed;
      // Going back to 0 also makes sure that the next case starts from the plain colour.
      Ok(test.set(clip, 0));
      EXPECT_TRUE(Near(Centre(project), kTan, 4));
    }
  }
}

TEST(ClipLook, VignetteSharpnessAndSmoothingWorkAcrossThePicture) {
  Image grainy(kWidth, kHeight, kTan);
  // The strip begins at column 96 and is 15 levels brighter than its surroundings, so the step
  // from column 95 to 96 measures the contrast of fine detail.
  grainy.Fill({0.5, 0, 0.51, 1}, {195, 135, 105});
  Project project;
  TavrelClip* clip = project.AddScene(ImageFixture(grainy)).clip;
  const auto grain = [&] {
    const Image frame = project.Snapshot();
    return frame.At(96, 54).g - frame.At(95, 54).g;
  };
  EXPECT_EQ(grain(), 15);
  Ok(qvVESetMediaSharp(clip, 100));
  EXPECT_GT(grain(), 22);
  // Sharpening has to be off before smoothing is measured, since the two pull the same step in
  // opposite directions.
  Ok(qvVESetMediaSharp(clip, 0));
  Ok(qvVESetMediaBeautyBlurIntensity(clip, 100));
  EXPECT_LT(grain(), 10);

  Ok(qvVESetMediaVignette(clip, 100));
  const Image frame = project.Snapshot();
  // Column 88 is close to the centre yet clear of the strip, so neither the vignette nor the
  // smoothing should change it much. The corner must lose more than half of its red of 180.
  EXPECT_TRUE(Near(frame.At(88, 54), kTan, 6));
  EXPECT_LT(frame.At(2, 2).r, 90);
}

TEST(ClipLook, ALookUpMapsTheColoursUntilItIsRemoved) {
  Project project;
  TavrelClip* clip = project.AddScene(PlainPicture(kTan)).clip;
  for (const char* none : {"", static_cast<const char*>(nullptr)}) {
    Ok(qvVESetMediaLookupFilter(clip, SwappingLookup().c_str()));
    // A picture of the wrong size and a missing one are both refused, and the look-up set before
    // them stays in force: tan 180, 120, 90 still shows as 90, 120, 180.
    EXPECT_TRUE(FailsWith(qvVESetMediaLookupFilter(clip, QuadrantsPicture(256, 256).c_str()),
                          TAVREL_ERROR_BAD_ARGUMENT));
    EXPECT_TRUE(
        FailsWith(qvVESetMediaLookupFilter(clip, "missing.png"), TAVREL_ERROR_PICTURE_NOT_LOADED));
    EXPECT_TRUE(Near(Centre(project), {kTan.b, kTan.g, kTan.r}, 4));
    Ok(qvVESetMediaLookupFilter(clip, none));
    EXPECT_TRUE(Near(Centre(project), kTan, 1));
  }
}

TEST(ClipLook, BlendModesMixOnlyInsideTheClip) {
  // The clip's 60, 200, 128 is mixed with the tan 180, 120, 90 below it. For red, multiply gives
  // 60 * 180 / 255 = 42, screen gives 60 + 180 - 42 = 198 and difference gives 120. An unknown
  // mode such as 99 draws the clip's own colour.
  const std::pair<int, Color> cases[] = {{TAVREL_BLEND_DARKEN, {60, 120, 90}},
                                         {TAVREL_BLEND_MULTIPLY, {42, 94, 45}},
                                         {TAVREL_BLEND_SCREEN, {198, 226, 173}},
                                         {TAVREL_BLEND_DIFFERENCE, {120, 80, 38}},
                                         {99, {60, 200, 128}}};
  Project project;
  project.AddScene(PlainPicture(kTan));
  TavrelClip* clip = project.AddPip(PlainPicture({60, 200, 128}), {0.25, 0.25, 0.75, 1}).clip;
  for (const auto& [mode, expected] : cases) {
    Ok(qvVESetMediaBlendMode(clip, mode));
    const Image frame = project.Snapshot();
    // The clip covers the height from 0.25 down, so the point at 0.9 is mixed and the one at 0.1
    // must stay tan.
    EXPECT_TRUE(Near(frame.AtFraction(0.5, 0.9), expected, 3)) << mode;
    EXPECT_TRUE(Near(frame.AtFraction(0.5, 0.1), kTan, 1)) << mode;
  }
}

TEST(ClipLook, TheChromaKeyTakesOutColoursWithinItsTolerance) {
  Image screen = Quadrants(kWidth, kHeight);
  // This darker green is 50 levels away from the key colour in each channel. A tolerance of 5
  // leaves it standing and takes out only the pure green corner; a tolerance of 60 takes out both.
  screen.Fill({0.5, 0.5, 1, 1}, {50, 205, 50});
  Project project;
  project.AddScene(PlainPicture(kWhite));
  TavrelClip* clip = project.AddPip(StillVideo(screen), {}).clip;
  Ok(qvVESetMediaChromaKey(clip, 1, 0, 255, 0, 5, 2, 0));
  EXPECT_EQ(Corners(project.Snapshot()), "RWBG");
  Ok(qvVESetMediaChromaKey(clip, 1, 0, 255, 0, 60, 2, 0));
  EXPECT_EQ(Corners(project.Snapshot()), "RWBW");
  // Switching the key off brings both greens back, although the same colour and tolerance are
  // passed.
  Ok(qvVESetMediaChromaKey(clip, 0, 0, 255, 0, 60, 2, 0));
  EXPECT_EQ(Corners(project.Snapshot()), "RGBG");
}

TEST(ClipLook, AMaskComesAndGoesBetweenRuns) {
  constexpr Region kPlace{0.2, 0.1, 1, 0.7};
  // The mask keeps the left half of the place: 0.2 + 0.8 / 2 = 0.6.
  constexpr Region kShown{0.2, 0.1, 0.6, 0.7};
  const std::pair<int (*)(TavrelClip*, const char*), std::string> masks[] = {
      {qvVESetMediaMaskImg, ImageFixture(WhiteOnTheLeft())},
      {qvVESetMediaMaskVideo, StillVideo(WhiteOnTheLeft())}};
  Project project;
  project.AddScene(PlainPicture(kTan));
  TavrelClip* clip = project.AddPip(NumberedVideo(), kPlace, 10 * kFrame, 40 * kFrame).clip;
  // The second round puts a picture mask on a clip that has already had a video mask removed, and
  // so covers changes in both directions.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [set, path] : masks) {
      SCOPED_TRACE(path);
      Ok(set(clip, path.c_str()));
      const Image masked = project.Snapshot(kSecond);
      EXPECT_TRUE(Near(BoundsOf(masked, kTan), kShown));
      EXPECT_EQ(Corners(masked, kShown), "RRBB");
      EXPECT_TRUE(Near(BoundsOf(project.Snapshot(9 * kFrame), kTan), kNowhere));
      EXPECT_TRUE(Near(BoundsOf(project.Snapshot(40 * kFrame), kTan), kNowhere));
      Ok(set(clip, nullptr));
      // The clip starts at frame 10, so frame 25 shows its number 15. Being able to read the
      // number over the full place shows that the mask is gone and the timing is unchanged.
      EXPECT_THAT(project.NumbersAt({25}, kPlace), ElementsAre(15));
    }
  }
}

TEST(ClipLook, AMaskVideoPlaysAndRepeatsOverAClipThatKeepsItsTimingAndLook) {
  // Ten frames at 25 a second, white for the first five and black for the rest.
  const std::string blinking =
      FfmpegFixture(".mp4",
                    "-f lavfi -i color=white:s=64x36:r=25:d=0.4 -vf \"negate=enable='gte(n,5)'\" "
                    "-pix_fmt yuv420p");
  Project project;
  TavrelClip* clip = project.AddScene(NumberedVideo(), 0, 20 * kFrame).clip;
  Ok(qvVESetMediaMaskVideo(clip, blinking.c_str()));
  Ok(qvVESetMediaCutTime(clip, 5 * kFrame, 45 * kFrame));
  Ok(qvVESetMediaPlaySpeed(clip, 2));
  // The 40 source frames at double speed give 20 output frames. The mask keeps its own speed: it
  // shows output frames 0 to 4, hides 5 to 9 and then starts again, so output frame 10 shows
  // source frame 5 + 2 * 10 = 25. A hidden frame reads as -1.
  EXPECT_THAT(FrameNumbers(project.Export()), ElementsAre(5, 7, 9, 11, 13, -1, -1, -1, -1, -1, 25,
                                                          27, 29, 31, 33, -1, -1, -1, -1, -1));

  Ok(qvVESetMediaTransparency(clip, 0.5));
  Ok(qvVESetMediaFlip(clip, TAVREL_FLIP_HORIZONTAL));
  Ok(qvVESetMediaLookupFilter(clip, SwappingLookup().c_str()));
  // The mirrored clip has its red quarter at the top right. The look-up turns red into blue, and
  // half opacity over black leaves 128.
  EXPECT_TRUE(Near(project.Snapshot().AtFraction(0.8, 0.2), {0, 0, 128}));
}

TEST(ClipLook, MosaicsAndLogoRemovalsCoverTheirOwnRectangles) {
  // Mosaics and logo removals have functions of the same types, so one loop can run the same steps
  // on both.
  struct Family {
    decltype(&qvVEMediaAddMosaic) add;
    decltype(&qvVEMediaUpdateMosaic) update;
    decltype(&qvVEMediaDeleteMosaic) remove;
    decltype(&qvVEMediaClearMosaic) clear;
  };
  const Family families[] = {
      {qvVEMediaAddMosaic, qvVEMediaUpdateMosaic, qvVEMediaDeleteMosaic, qvVEMediaClearMosaic},
      {qvVEMediaAddDeLogo, qvVEMediaUpdateDeLogo, qvVEMediaDeleteDeLogo, qvVEMediaClearDeLogo}};
  Project project(2 * kWidth, kHeight);
  TavrelClip* other = project.AddScene(PlainPicture(kRed)).clip;
  // The chequered picture matters: a mosaic over a single colour would look the same as the
  // picture itself and leave nothing to measure.
  TavrelClip* clip = project.AddPip(ImageFixture(Chequers()), {0.5, 0, 1, 1}).clip;
  const Image plain = project.Snapshot();
  const auto changed = [&] { return BoundsOf(Difference(project.Snapshot(), plain)); };

  for (const Family& family : families) {
    TavrelRegion* first = family.add(clip, 0, 0.1F, 0.4F, 0.4F);
    // Rectangles are fractions of the clip, which fills the right half of the frame, so x becomes
    // 0.5 + x / 2: 0 to 0.4 shows up as 0.5 to 0.7.
    EXPECT_TRUE(Near(changed(), {0.5, 0.1, 0.7, 0.4}, 0.03));
    TavrelRegion* second = family.add(clip, 0.5F, 0.5F, 0.8F, 0.8F);
    EXPECT_TRUE(Near(changed(), {0.5, 0.1, 0.9, 0.8}, 0.03));
    Ok(family.remove(clip, first));
    Ok(family.update(clip, second, 0.2F, 0.6F, 0.6F, 0.9F));
    // A region that has been removed, or that belongs to another clip, is refused, and the
    // remaining region stays as it was updated.
    EXPECT_TRUE(FailsWith(family.remove(clip, first), TAVREL_ERROR_BAD_ARGUMENT));
    EXPECT_TRUE(FailsWith(family.remove(other, second), TAVREL_ERROR_BAD_ARGUMENT));
    EXPECT_TRUE(Near(changed(), {0.6, 0.6, 0.8, 0.9}, 0.03));
    Ok(family.clear(clip));
    EXPECT_TRUE(Near(changed(), kNowhere));
  }
}

TEST(ClipLook, AZoomGoesInAndOutAndMovesWithItsScene) {
  Project project;
  const Shot shot = project.AddScene(QuadrantsPicture(), kSecond, 4 * kSecond);
  const auto corners = [&](int64_t time) { return Corners(project.Snapshot(time)); };
  // The rectangle is the top right quarter, so all four corners turn green while the zoom is fully
  // in.
  TavrelZoom* zoom = qvVEMediaAddZoom(shot.clip, 0, 0, 0.5, 0, 1, 0.5);
  EXPECT_EQ(corners(kSecond) + corners(2 * kSecond) + corners(3 * kSecond), "RGBYGGGGRGBY");

  // The zoom keeps its time relative to the scene: with the scene moved from 1 s to 0, the
  // close-up seen at 2 s is now found at 1 s.
  Ok(qvVEUpdateSceneTimeline(shot.scene, 0, 3 * kSecond));
  EXPECT_EQ(corners(kSecond), "GGGG");
  // The zoom now runs for ten frames from 2 s, that is from frame 50 to 60, and frame 55 in its
  // middle shows only the blue bottom left quarter.
  Ok(qvVEMediaUpdateZoom(shot.clip, zoom, 0, 0.5, 0.5, 1, 2 * kSecond, 10 * kFrame));
  EXPECT_EQ(corners(kSecond) + corners(55 * kFrame), "RGBYBBBB");
  Ok(qvVEMediaDeleteZoom(shot.clip, zoom));
  EXPECT_EQ(corners(55 * kFrame), "RGBY");
  EXPECT_TRUE(qvVEMediaAddZoom(shot.clip, 0, 0, 0.5, 0, 1, 0.5));
  Ok(qvVEMediaClearZoom(shot.clip));
  EXPECT_EQ(corners(kSecond), "RGBY");
}

TEST(ClipLook, AShaderAnimationRunsWithinItsWindow) {
  // The shader writes its progress into the green channel, so the colour tells how far the
  // animation has run.
  const std::string animation = ShaderDefinition("gl_FragColor = vec4(0.0, progress, 1.0, 1.0);");
  Project project;
  // The video ends a second before its scene does.
  TavrelClip* clip =
      project.AddScene(StillVideo({kWidth, kHeight, kRed}), kSecond, 4 * kSecond).clip;
  const auto at = [&](int frame) { return Centre(project, frame * kFrame); };

  Ok(qvVESetMediaAnimation(clip, animation.c_str(), 0, 5 * kFrame, 10 * kFrame));
  EXPECT_TRUE(Near(at(29), kRed));
  // The scene starts at frame 25 and the animation five frames later, so frame 35 is halfway
  // through its ten frames and green is 128.
  EXPECT_TRUE(Near(at(35), {0, 128, 255}));
  EXPECT_TRUE(Near(at(41), kRed));
  // With 1 the animation sits at the end, counted back from where the video ends at frame 75, not
  // from the end of the scene at 100. It therefore runs from 65, and frame 70 is its middle.
  Ok(qvVESetMediaAnimation(clip, animation.c_str(), 1, 0, 10 * kFrame));
  EXPECT_TRUE(Near(at(64), kRed));
  EXPECT_TRUE(Near(at(70), {0, 128, 255}));
  Ok(qvVESetMediaAnimation(clip, nullptr, 0, 0, 0));
  EXPECT_TRUE(Near(at(70), kRed));
}

TEST(ClipLook, TheHostDrawsIntoACopyOfThePicture) {
  const auto paint_top = [](int64_t time, int width, int height, int, uint8_t* pixels, void* user) {
    *static_cast<int64_t*>(user) = time;
    // A pixel takes four bytes, so this whitens the upper half of the picture.
    std::fill_n(pixels, 4 * width * height / 2, 255);
  };
  Project project;
  TavrelClip* clip = project.AddScene(QuadrantsPicture()).clip;
  int64_t drawn_at = 0;
  Ok(qvVESetMediaUserDraw(clip, paint_top, &drawn_at));
  EXPECT_EQ(Corners(project.Snapshot(kSecond)), "WWBY");
  EXPECT_EQ(drawn_at, kSecond);
  Ok(qvVESetMediaUserDraw(clip, nullptr, nullptr));
  // The original quadrants come back, so the callback's white went into a copy and not into the
  // clip's picture.
  EXPECT_EQ(Corners(project.Snapshot(kSecond)), "RGBY");
}

// An export draws two frames at once, but the host's callback is never entered twice.
TEST(ClipLook, AnExportCallsTheHostOneFrameAtATime) {
  struct Calls {
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::atomic<int> count = 0;
  };
  const auto paint = [](int64_t, int, int, int, uint8_t*, void* user) {
    auto& calls = *static_cast<Calls*>(user);
    // The entry count goes up before it is compared, so two calls at the same time would leave
    // most at 2.
    calls.most = std::max(calls.most.load(), ++calls.inside);
    // The pause keeps each call open long enough for a second one to overlap with it if calls were
    // not held apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --calls.inside;
    ++calls.count;
  };
  Project project;
  TavrelClip* clip = project.AddScene(NumberedVideo()).clip;
  Calls calls;
  Ok(qvVESetMediaUserDraw(clip, paint, &calls));
  // The numbers must also come out complete and in order, although frames are drawn in parallel.
  EXPECT_EQ(FrameNumbers(project.Export()), Sequence(0, 50));
  EXPECT_EQ(calls.count, 50);
  EXPECT_EQ(calls.most, 1);
}

TEST(ClipLook, ReshapingChangesTheFaceAndNothingFarFromIt) {
  // Reshaping is only tested where OpenGL works; without it the test stops here with a failure.
  ASSERT_EQ(qvVECheckOpenGLEnv(), 1);
  Project project(256, 300);
  TavrelClip* clip = project.AddScene(ImageFixture(Portrait(256, 300))).clip;
  const Image plain = project.Snapshot();
  for (const auto set : {qvVESetMediaThinFaceIntensity, qvVESetMediaBigEyeIntensity}) {
    Ok(set(clip, 100));
    // The tolerance is wide because the exact extent of the change doesn't matter, only that it
    // stays around the face and away from the edges of the picture.
    EXPECT_TRUE(Near(BoundsOf(Difference(project.Snapshot(), plain)), {0.35, 0.3, 0.7, 0.5}, 0.17));
    // Back to 0, so that the second setting is compared with the plain portrait on its own.
    Ok(set(clip, 0));
  }
}

}  // namespace
}  // namespace tavrel::test
