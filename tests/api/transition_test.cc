/*
 * Sets scene transitions through the public API and reads the outcome back from snapshots and
 * exports. A transition is set on the scene that leaves, and its partner is the scene that follows
 * on the timeline. SetWipe and SetShader choose the mode first and then attach the grey picture or
 * the shader, while Passage works out which frame of either scene is due in a mode. Numbered
 * videos show which frame was drawn, plain colours show which scene covers a place, and the
 * shader's grey strip shows the progress. One second is 25 frames here.
 */
#include "api/project_support.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

constexpr int64_t kDuration = 10 * kFrame;
// Far above the frame numbers of the earlier scene, so a number also tells its scene. It must stay
// divisible by 4, the length of the repeated later clip, because later_at takes the remainder of
// the whole number.
constexpr int kFirstOfLater = 100;

// The type matters: AGreyPictureMustBeAJpeg shows that the same ramp is refused without it.
std::string RampPicture() { return ImageFixture(Ramp(), ".jpg"); }

/// The earlier scene on the left, the later on the right, and the progress as grey between them.
std::string SideBySide() {
  // Each scene is squeezed whole into its side, so its corners and its number stay readable: uv.x
  // = 0.225 samples the middle of the earlier scene. The limits 0.45 and 0.55 must agree with
  // kFrom and kTo below.
  return ShaderDefinition(R"(
      if (uv.x < 0.45) gl_FragColor = texture2D(from, vec2(uv.x / 0.45, uv.y));
      else if (uv.x > 0.55) gl_FragColor = texture2D(to, vec2((uv.x - 0.55) / 0.45, uv.y));
      else gl_FragColor = vec4(vec3(progress), 1.0);)");
}
constexpr Region kFrom{0, 0, 0.45, 1};
constexpr Region kTo{0.55, 0, 1, 1};

void SetWipe(Project& project, TavrelScene* scene, int mode, const std::string& picture,
             int64_t duration = kDuration) {
  Ok(qvVESetSceneTransitionMode(project, scene, mode));
  Ok(qvVESetSceneTransitionWithGrayImage(project, scene, picture.c_str(), duration));
}

void SetShader(Project& project, TavrelScene* scene, int mode) {
  Ok(qvVESetSceneTransitionMode(project, scene, mode));
  Ok(qvVESetSceneTransitionWithShader(project, scene, SideBySide().c_str(), kDuration));
}

/// How far from the left a ramp has wiped the red scene away.
double Wiped(Project& project, int frame) {
  // Averages the missing red over the middle row: a red pixel adds 0 and one without red adds 1,
  // so a picture whose left half has changed gives 0.5. This works only while the later scene has
  // no red in it.
  const Image image = project.Snapshot(frame * kFrame);
  double sum = 0;
  for (int x = 0; x < image.width; ++x) sum += 1 - image.At(x, image.height / 2).r / 255.0;
  return sum / image.width;
}

struct Passage {
  int mode;
  int later_start;  // The earlier scene ends at frame 25.
  int first_frame;

  // Past its end the earlier scene stands still on its last frame.
  int Earlier(int frame) const { return std::min(frame, 24); }
  // Before its start the later scene waits on its first frame. With a start at 25, frame 22 gives
  // 100 and frame 27 gives 102.
  int Later(int frame) const { return kFirstOfLater + std::max(frame - later_start, 0); }

  /// Returns the earlier scene, which is added last.
  TavrelScene* AddScenes(Project& project, const std::string& earlier,
                         const std::string& later) const {
    // The scenes are added against the order of time, so the neighbour has to be found by the
    // timeline and not by the order of adding.
    project.AddScene(later, later_start * kFrame, 2 * kSecond);
    return project.AddScene(earlier, 0, kSecond).scene;
  }
  TavrelScene* AddVideos(Project& project) const {
    return AddScenes(project, NumberedVideo(), NumberedVideo({.first_number = kFirstOfLater}));
  }
};

class Transition : public testing::TestWithParam<Passage> {};

// The last number is where the ten frames begin: with the overlap at 15, or 10, 5 or 0 frames
// ahead of the cut at 25.
INSTANTIATE_TEST_SUITE_P(Modes, Transition,
                         testing::Values(Passage{TAVREL_TRANSITION_OVERLAP, 15, 15},
                                         Passage{TAVREL_TRANSITION_BEFORE_CUT, 25, 15},
                                         Passage{TAVREL_TRANSITION_ACROSS_CUT, 25, 20},
                                         Passage{TAVREL_TRANSITION_AFTER_CUT, 25, 25}));

TEST_P(Transition, AShaderGetsBothScenesAndASteadyProgress) {
  const Passage passage = GetParam();
  Project project;
  SetShader(project, passage.AddVideos(project), passage.mode);

  const std::vector<Image> frames = DecodeFrames(project.Export());
  ASSERT_EQ(frames.size(), 50U);
  for (int frame = 0; frame < 50; ++frame) {
    SCOPED_TRACE(frame);
    const Image& image = frames[frame];
    // Steps 0 to 9 belong to the transition, with a progress of 0 to 0.9. At step 10 the later
    // scene is already alone, so a progress of 1 is never expected.
    const int step = frame - passage.first_frame;
    if (step < 0 || step >= 10) {
      EXPECT_EQ(ReadNumber(image), step < 0 ? frame : passage.Later(frame));
      continue;
    }
    EXPECT_EQ(ReadNumber(image, kFrom), passage.Earlier(frame));
    EXPECT_EQ(ReadNumber(image, kTo), passage.Later(frame));
    EXPECT_EQ(Corners(image, kFrom) + Corners(image, kTo), "RGBYRGBY");
    // The grey is progress times 255, such as 127.5 at step 5. The tolerance allows for the loss
    // in encoding.
    EXPECT_NEAR(image.AtFraction(0.5, 0.2).g, 25.5 * step, 8);
  }
}

TEST_P(Transition, AGreyPictureWipesFromDarkToBright) {
  const Passage passage = GetParam();
  Project project;
  // The later scene's black bars come in with it.
  const std::string narrow = ImageFixture(Image(kHeight, kHeight, kBlue));
  SetWipe(project, passage.AddScenes(project, PlainPicture(kRed), narrow), passage.mode,
          RampPicture());
  // Steps -1 and 10 lie just outside the transition and must show nothing and everything wiped.
  // The black bars have no red either, so Wiped counts them as part of the later scene.
  for (int step = -1; step <= 10; ++step) {
    EXPECT_NEAR(Wiped(project, passage.first_frame + step), std::max(step, 0) / 10.0, 0.07) << step;
  }
  EXPECT_EQ(Corners(project.Snapshot((passage.first_frame + 5) * kFrame), {0.1, 0, 0.9, 1}),
            "BRBR");
}

TEST_P(Transition, AWipeShowsTheRightFrameOfEachScene) {
  const Passage passage = GetParam();
  // The dark half changes during the first half of the progress and the bright half during the
  // second. At 0.3 and at 0.7 both scenes are therefore visible, with the border between them in
  // the middle.
  Image dark_above(kWidth, kHeight, kWhite);
  dark_above.Fill({0, 0, 1, 0.5}, kBlack);
  Project project;
  SetWipe(project, passage.AddVideos(project), passage.mode, ImageFixture(dark_above, ".jpg"));
  // The later time comes first, so the second snapshot has to go back in both videos.
  for (const int frame : {passage.first_frame + 7, passage.first_frame + 3}) {
    const Image image = project.Snapshot(frame * kFrame);
    EXPECT_EQ(ReadNumber(image, {0, 0.4, 1, 0.5}), passage.Later(frame));
    EXPECT_EQ(ReadNumber(image, {0, 0.5, 1, 0.6}), passage.Earlier(frame));
  }
}

TEST_P(Transition, ItPlaysOnceBetweenScenesThatRepeat) {
  const Passage passage = GetParam();
  Project project;
  TavrelScene* earlier = project.AddScene(NumberedVideo({.frames = 7}), 0, kSecond).scene;
  TavrelScene* later = project
                           .AddScene(NumberedVideo({.frames = 4, .first_number = kFirstOfLater}),
                                     passage.later_start * kFrame, 2 * kSecond)
                           .scene;
  Ok(qvVESetSceneRepeat(earlier, 1));
  Ok(qvVESetSceneRepeat(later, 1));
  // For a start at 25, frame 41 gives 116, whose remainder by 4 is 0, so the clip shows 100 again.
  const auto later_at = [&](int frame) { return kFirstOfLater + passage.Later(frame) % 4; };

  SetShader(project, earlier, passage.mode);
  const int frame = passage.first_frame + 8;
  // In the modes that run past the cut, the earlier scene is held at frame 24, which is 24 % 7 = 3
  // in its clip. It must not begin another round there.
  EXPECT_THAT(project.NumbersAt({frame}, kFrom), ElementsAre(passage.Earlier(frame) % 7));
  EXPECT_THAT(project.NumbersAt({frame}, kTo), ElementsAre(later_at(frame)));
  // Frame 8 comes just after the clip's first round. The end of a round must not set off the
  // transition, which belongs to the end of the scene.
  EXPECT_THAT(project.NumbersAt({8, 41, 46}), ElementsAre(1, later_at(41), later_at(46)));

  SetWipe(project, earlier, passage.mode, RampPicture());
  EXPECT_THAT(project.NumbersAt({8, 41, 46}), ElementsAre(1, later_at(41), later_at(46)));
}

TEST(Transitions, EachSceneOfAChainHasItsOwnKindAndMode) {
  Project project;
  TavrelScene* first = project.AddScene(PlainPicture(kRed), 0, 10 * kFrame).scene;
  TavrelScene* second = project.AddScene(PlainPicture(kGreen), 10 * kFrame, 30 * kFrame).scene;
  TavrelScene* third = project.AddScene(PlainPicture(kBlue), 20 * kFrame, 40 * kFrame).scene;
  project.AddScene(PlainPicture(kYellow), 40 * kFrame, 50 * kFrame);
  // The transitions fill frames 10 to 20, 20 to 30 and 35 to 45, so frames 5, 32 and 47 show one
  // scene alone.
  SetShader(project, first, TAVREL_TRANSITION_AFTER_CUT);
  SetWipe(project, second, TAVREL_TRANSITION_OVERLAP, RampPicture());
  SetShader(project, third, TAVREL_TRANSITION_ACROSS_CUT);

  std::vector<std::string> seen;
  for (const int frame : {5, 15, 25, 32, 37, 42, 47}) {
    seen.push_back(Corners(project.Snapshot(frame * kFrame)));
  }
  EXPECT_THAT(seen, ElementsAre("RRRR", "RGRG", "BGBG", "BBBB", "BYBY", "BYBY", "YYYY"));
}

TEST(Transitions, AShortSceneComesAndGoesAtOnce) {
  Project project;
  TavrelScene* first = project.AddScene(PlainPicture(kRed), 0, 10 * kFrame).scene;
  TavrelScene* second = project.AddScene(PlainPicture(kGreen), 10 * kFrame, 22 * kFrame).scene;
  project.AddScene(PlainPicture(kBlue), 22 * kFrame, 40 * kFrame);
  // The middle scene lasts 12 frames, fewer than its two transitions need together. It comes in
  // from 10 to 20 and goes out from 12 to 22, so both run at frame 15. The picture of the first is
  // then what the second gets as its earlier scene: red and green on the left, blue on the right.
  SetShader(project, first, TAVREL_TRANSITION_AFTER_CUT);
  SetShader(project, second, TAVREL_TRANSITION_BEFORE_CUT);
  const Image frame = project.Snapshot(15 * kFrame);
  EXPECT_EQ(Corners(frame, kFrom) + Corners(frame, kTo), "RGRGBBBB");
}

TEST(Transitions, OneFollowsTheEditsOfItsScenes) {
  Project project;
  TavrelScene* earlier = project.AddScene(PlainPicture(kRed), 0, kSecond).scene;
  TavrelScene* later = project.AddScene(PlainPicture(kBlue), kSecond, 2 * kSecond).scene;
  SetWipe(project, earlier, TAVREL_TRANSITION_BEFORE_CUT, RampPicture());
  EXPECT_NEAR(Wiped(project, 20), 0.5, 0.05);

  // ScenesThatNearlyAbutPassWithoutAGapOrAJump still joins scenes across two frames, but this gap
  // is wide enough to part them. The setting survives and works again once the scenes meet at
  // frame 30.
  Ok(qvVEUpdateSceneTimeline(later, kSecond + 100'001, 2 * kSecond));
  EXPECT_EQ(Wiped(project, 24), 0) << "too far apart";
  Ok(qvVEUpdateSceneTimeline(earlier, 0, 30 * kFrame));
  Ok(qvVEUpdateSceneTimeline(later, 30 * kFrame, 2 * kSecond));
  EXPECT_NEAR(Wiped(project, 25), 0.5, 0.05);

  // Four frames are left of the earlier scene, so the wipe runs from 26 to 30 and is half done at
  // 28.
  Ok(qvVEUpdateSceneTimeline(earlier, 26 * kFrame, 30 * kFrame));
  EXPECT_NEAR(Wiped(project, 28), 0.5, 0.05) << "shortened to the earlier scene";

  // Without a neighbour the transition rests, and it takes up the next scene that is added at the
  // cut.
  Ok(qvVEDeleteScene(later));
  EXPECT_EQ(Wiped(project, 29), 0);
  project.AddScene(PlainPicture(kGreen), 30 * kFrame, 2 * kSecond);
  EXPECT_EQ(Corners(project.Snapshot(28 * kFrame)), "GRGR");

  Ok(qvVEDeleteSceneTransition(project, earlier));
  EXPECT_EQ(Wiped(project, 29), 0);
}

TEST(Transitions, ScenesThatNearlyAbutPassWithoutAGapOrAJump) {
  Project project;
  TavrelScene* earlier = project.AddScene(PlainPicture(kRed), 0, kSecond).scene;
  TavrelScene* later = project.AddScene(PlainPicture(kBlue), kSecond, 2 * kSecond).scene;
  // The later scene starts two frames before the earlier one ends, then two frames after.
  for (const int later_start : {23, 27}) {
    Ok(qvVEUpdateSceneTimeline(later, later_start * kFrame, 2 * kSecond));
    SetShader(project, earlier, TAVREL_TRANSITION_ACROSS_CUT);
    for (int step = 0; step < 10; ++step) {
      // The ten frames are centred on the later scene's start: 18 to 28, then 22 to 32. In the
      // second round no scene covers frames 25 and 26, yet both must stay visible and the progress
      // must not jump.
      const Image image = project.Snapshot((later_start - 5 + step) * kFrame);
      EXPECT_EQ(Corners(image), "RBRB") << later_start << ", " << step;
      EXPECT_NEAR(image.AtFraction(0.5, 0.2).g, 25.5 * step, 3);
    }
  }
}

TEST(Transitions, ASceneIsNeverItsOwnNeighbour) {
  Project project;
  TavrelScene* scene = project.AddScene(QuadrantsPicture(), 0, 2 * kFrame).scene;
  // A lone scene accepts the setting in each mode, but must be drawn and exported as if it had
  // none.
  for (int mode = TAVREL_TRANSITION_OVERLAP; mode <= TAVREL_TRANSITION_AFTER_CUT; ++mode) {
    SetWipe(project, scene, mode, RampPicture());
    EXPECT_EQ(Corners(project.Snapshot(0)) + Corners(project.Snapshot(kFrame)), "RGBYRGBY") << mode;
  }
  EXPECT_EQ(DecodeFrames(project.Export()).size(), 2U);
}

TEST(Transitions, AGreyPictureMustBeAJpeg) {
  Project project;
  TavrelScene* earlier = project.AddScene(PlainPicture(kRed), 0, kSecond).scene;
  project.AddScene(PlainPicture(kBlue), kSecond, 2 * kSecond);
  EXPECT_TRUE(FailsWith(qvVESetSceneTransitionWithGrayImage(
                            project, earlier, ImageFixture(Ramp()).c_str(), kDuration),
                        TAVREL_ERROR_BAD_ARGUMENT));
  // The refused picture must leave nothing behind that stops an export, and the project must still
  // take a transition afterwards.
  project.SetOutput();
  Ok(qvVEEditMedia(project));

  SetWipe(project, earlier, TAVREL_TRANSITION_AFTER_CUT, RampPicture());
  EXPECT_NEAR(Wiped(project, 30), 0.5, 0.05);
}

}  // namespace
}  // namespace tavrel::test
