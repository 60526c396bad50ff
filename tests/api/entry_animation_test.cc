/*
 * Takes snapshots of clips while their entry animation runs and compares the region they cover and
 * the colours in it with expected values. A table holds one frame for each animation, and one
 * helper plays the whole table on a clip the caller has placed, so a caption and a cropped,
 * mirrored video answer to the same expectations. The other tests check that an entry disturbs
 * neither the clip's own clock nor its fades.
 */
#include "api/project_support.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

// A square frame keeps kPlace square in pixels, 80 by 80, so a quarter turn leaves its bounds
// unchanged.
constexpr int kSide = 160;
constexpr Region kPlace{0.25, 0.25, 0.75, 0.75};
constexpr int64_t kEntryTime = 20 * kFrame;

struct Stage {
  int animation;
  int frame;  // Of the entry's twenty.
  Region bounds;
  // Top left, top right, bottom left, bottom right, read inside `bounds`; RGBY is the upright
  // picture.
  const char* corners;
};

// Halfway through a slide from the right, the left edge is midway between 1 and 0.25, at 0.625,
// and the frame cuts the picture off at 1. Spins are caught after a quarter turn because a half
// turn looks the same in both directions.
constexpr Stage kStages[] = {
    {TAVREL_ENTRY_SLIDE_FROM_RIGHT, 10, {0.625, 0.25, 1, 0.75}, "RGBY"},
    {TAVREL_ENTRY_SLIDE_FROM_LEFT, 10, {0, 0.25, 0.375, 0.75}, "RGBY"},
    {TAVREL_ENTRY_SLIDE_FROM_BOTTOM, 10, {0.25, 0.625, 0.75, 1}, "RGBY"},
    {TAVREL_ENTRY_SLIDE_FROM_TOP, 10, {0.25, 0, 0.75, 0.375}, "RGBY"},
    {TAVREL_ENTRY_WIPE_FROM_LEFT, 10, {0.25, 0.25, 0.5, 0.75}, "RRBB"},
    {TAVREL_ENTRY_GROW, 10, {0.37, 0.37, 0.63, 0.63}, "RGBY"},
    {TAVREL_ENTRY_SHRINK, 10, {0.125, 0.125, 0.875, 0.875}, "RGBY"},
    {TAVREL_ENTRY_SPIN_CLOCKWISE, 5, kPlace, "BRYG"},
    {TAVREL_ENTRY_SPIN_ANTICLOCKWISE, 5, kPlace, "GYRB"},
    {TAVREL_ENTRY_WIPE_FROM_RIGHT, 10, {0.5, 0.25, 0.75, 0.75}, "GGYY"},
    {TAVREL_ENTRY_WIPE_FROM_TOP, 10, {0.25, 0.25, 0.75, 0.5}, "RGRG"},
    {TAVREL_ENTRY_WIPE_FROM_BOTTOM, 10, {0.25, 0.5, 0.75, 0.75}, "BYBY"},
    {TAVREL_ENTRY_OPEN_SIDEWAYS, 10, {0.375, 0.25, 0.625, 0.75}, "RGBY"},
    {TAVREL_ENTRY_OPEN_UP_AND_DOWN, 10, {0.25, 0.375, 0.75, 0.625}, "RGBY"},
    {TAVREL_ENTRY_UNROLL_FROM_LEFT, 10, {0.25, 0.25, 0.5, 0.75}, "GGYY"},
    {TAVREL_ENTRY_UNROLL_FROM_RIGHT, 10, {0.5, 0.25, 0.75, 0.75}, "RRBB"},
    {TAVREL_ENTRY_UNROLL_FROM_TOP, 10, {0.25, 0.25, 0.75, 0.5}, "BYBY"},
    {TAVREL_ENTRY_MIRROR, 15, {0.25, 0.25, 0.75, 0.812}, "GRBY"},
};

/// Plays every animation on a clip of quadrants at kPlace, which starts at `start`.
void ExpectEveryEntry(Project& project, TavrelClip* clip, int64_t start) {
  Ok(qvVESetMediaCaptionAnimationTime(clip, kEntryTime));
  for (const Stage& stage : kStages) {
    SCOPED_TRACE(stage.animation);
    Ok(qvVESetMediaCaptionAnimation(clip, stage.animation));
    const Image entering = project.Snapshot(start + stage.frame * kFrame);
    EXPECT_TRUE(Near(BoundsOf(entering), stage.bounds));
    EXPECT_EQ(Corners(entering, stage.bounds), stage.corners);

    const Image resting = project.Snapshot(start + kEntryTime);
    EXPECT_TRUE(Near(BoundsOf(resting), kPlace));
    EXPECT_EQ(Corners(resting, kPlace), "RGBY");
  }
}

TEST(EntryAnimation, EachOfThemBringsACaptionIn) {
  Project project(kSide, kSide);
  ExpectEveryEntry(project, project.AddCaption(QuadrantsPicture(), kPlace, kSecond), kSecond);
}

TEST(EntryAnimation, EachOfThemStartsWithItsClipAndKeepsItsCropAndFlip) {
  // The quadrants lie mirrored in the left half, so RGBY appears only if the crop removes the
  // white and the flip swaps the sides.
  Image framed(kWidth, kHeight, kWhite);
  framed.Fill({0, 0, 0.25, 0.5}, kGreen);
  framed.Fill({0.25, 0, 0.5, 0.5}, kRed);
  framed.Fill({0, 0.5, 0.25, 1}, kYellow);
  framed.Fill({0.25, 0.5, 0.5, 1}, kBlue);
  Project project(kSide, kSide);
  TavrelClip* clip = project.AddPip(StillVideo(framed), kPlace, kSecond, 3 * kSecond).clip;
  Ok(qvVESetMediaTimeLine(clip, 10 * kFrame, 0));
  Ok(qvVESetMediaClip(clip, 0, 0, 0.5, 1));
  Ok(qvVESetMediaFlip(clip, TAVREL_FLIP_HORIZONTAL));
  ExpectEveryEntry(project, clip, kSecond + 10 * kFrame);
}

TEST(EntryAnimation, AVideoPlaysOnThroughTheEndOfItsEntry) {
  Project project;
  TavrelClip* clip = project.AddScene(NumberedVideo(), 0, kSecond).clip;
  // The 30 frames of the cut last 15 at double speed and then repeat: frame 9 shows 10 + 2 * 9 =
  // 28, frame 14 shows 38 and frame 15 starts again at 10.
  Ok(qvVESetMediaCutTime(clip, 10 * kFrame, 40 * kFrame));
  Ok(qvVESetMediaPlaySpeed(clip, 2));
  Ok(qvVESetMediaRepeat(clip, 1));
  Ok(qvVESetMediaCaptionAnimation(clip, TAVREL_ENTRY_SLIDE_FROM_TOP));
  Ok(qvVESetMediaCaptionAnimationTime(clip, 10 * kFrame));
  EXPECT_THAT(project.NumbersAt({9}, {0, -0.1, 1, 0.9}), ElementsAre(28));
  EXPECT_THAT(project.NumbersAt({10, 14, 15}), ElementsAre(30, 38, 10));

  Ok(qvVESetMediaCaptionAnimation(clip, TAVREL_ENTRY_NONE));
  EXPECT_THAT(project.NumbersAt({0, 10}), ElementsAre(10, 30));
}

TEST(EntryAnimation, FadesRunThroughTheEntryWithoutAJump) {
  Project project;
  TavrelClip* clip = project.AddScene(PlainPicture(kWhite), 0, 40 * kFrame).clip;
  // Shrinking starts oversize, so pixel (9, 9) stays inside the picture and only the fade changes
  // it.
  Ok(qvVESetMediaCaptionAnimation(clip, TAVREL_ENTRY_SHRINK));
  const auto level = [&](int frame) { return project.Snapshot(frame * kFrame).At(9, 9).g; };
  // One entry is shorter than the fade-in, one reaches into the fade-out and one outlasts the
  // clip.
  for (const int entry_frames : {10, 30, 60}) {
    SCOPED_TRACE(entry_frames);
    Ok(qvVESetMediaCaptionAnimationTime(clip, entry_frames * kFrame));
    Ok(qvVESetMediaViewFadeTime(clip, 20 * kFrame, 20 * kFrame));
    for (const int frame : {5, 10, 15, 20, 25, 30, 35}) {
      EXPECT_NEAR(level(frame), 255 * (20 - std::abs(frame - 20)) / 20, 6) << frame;
    }
  }
}

}  // namespace
}  // namespace tavrel::test
