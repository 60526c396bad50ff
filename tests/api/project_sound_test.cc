#include "api/project_support.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

constexpr double kLevel = 0.25;

/// The lavfi source of a stereo sound of kLevel times `wave`.
std::string Source(const std::string& wave) {
  return "aevalsrc='0.25*" + wave + "':c=stereo:s=44100";
}

std::string ToneVideo(int hertz) {
  return NumberedVideo({.sound = Source("sin(2*PI*" + std::to_string(hertz) + "*t)")});
}

/// Two seconds, with a short beep at 0.2 s and at 1.4 s.
std::string BeepingVideo() {
  return NumberedVideo({.sound = Source("sin(2*PI*1000*t)*between(mod(t,1.2),0.2,0.26)")});
}

std::string Music(double hertz) { return SoundFixture(Tones({hertz, hertz}, 2, kLevel)); }

Sound Mix(Project& project) { return DecodeSound(project.Export(".wav")); }

/// The level of a tone around a time, as a fraction of kLevel.
double LevelAt(const Sound& sound, double hertz, double seconds) {
  return sound.Slice(seconds - 0.02, seconds + 0.02).ToneLevel(hertz) / kLevel;
}

auto AreAt(const std::vector<double>& seconds) { return Pointwise(DoubleNear(0.03), seconds); }

TEST(ClipSound, ItFollowsThePicturesPlaceCutSpeedAndRepeat) {
  Project project;
  const Shot shot = project.AddScene(BeepingVideo(), kSecond, 4 * kSecond);
  EXPECT_THAT(DecodeSound(project.Export()).Onsets(), AreAt({1.2, 2.4}));

  Ok(qvVESetMediaCutTime(shot.clip, kSecond, 2 * kSecond));
  Ok(qvVESetMediaTimeLine(shot.clip, kSecond / 2, 3 * kSecond));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({1.9}));
  Ok(qvVESetMediaPlaySpeed(shot.clip, 0.5));
  EXPECT_THAT(Mix(project).Onsets(), Pointwise(DoubleNear(0.08), {2.3}));
  Ok(qvVESetMediaPlaySpeed(shot.clip, 1));
  Ok(qvVESetMediaRepeat(shot.clip, 1));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({1.9, 2.9, 3.9}));

  Ok(qvVEUpdateSceneTimeline(shot.scene, 0, 3 * kSecond / 2));
  const Sound moved = Mix(project);
  EXPECT_THAT(moved.Onsets(), AreAt({0.9}));
  EXPECT_NEAR(moved.Seconds(), 1.5, 0.001);
}

TEST(ClipSound, ItRepeatsWithItsScene) {
  Project project;
  const Shot shot = project.AddScene(BeepingVideo(), 0, 2 * kSecond);
  Ok(qvVESetMediaCutTime(shot.clip, 0, 15 * kFrame));
  Ok(qvVESetSceneRepeat(shot.scene, 1));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({0.2, 0.8, 1.4}));
}

TEST(ClipSound, VolumeFadesVoiceAndMute) {
  Project project;
  TavrelClip* clip = project.AddScene(ToneVideo(500)).clip;
  Ok(qvVESetMediaFactor(clip, 2));
  Ok(qvVESetMediaFadeTime(clip, kSecond / 2, kSecond));
  const Sound faded = Mix(project);
  EXPECT_NEAR(LevelAt(faded, 500, 0.25), 1, 0.1);
  EXPECT_NEAR(LevelAt(faded, 500, 0.75), 2, 0.1);
  EXPECT_NEAR(LevelAt(faded, 500, 1.75), 0.5, 0.1);

  Ok(qvVESetMediaAudioEffect(clip, TAVREL_VOICE_CHIPMUNK));
  EXPECT_NEAR(Mix(project).Slice(0.5, 1).Pitch(), 1000, 20);
  Ok(qvVESetMediaAudioEffect(clip, TAVREL_VOICE_NONE));
  Ok(qvVESetMediaAudioNsLevel(clip, TAVREL_NOISE_SUPPRESSION_VERY_HIGH));
  EXPECT_LT(Mix(project).Slice(0.9, 1.9).Rms(), faded.Slice(0.9, 1.9).Rms() / 2);

  Ok(qvVESetMediaMute(clip));
  EXPECT_EQ(Probe(project.Export(), "stream=codec_type"), "video");
}

TEST(ClipSound, ItFadesOnBothSidesOfATransition) {
  Project project;
  TavrelScene* earlier = project.AddScene(ToneVideo(500)).scene;
  project.AddScene(ToneVideo(1500), kSecond, 3 * kSecond);
  Ok(qvVESetSceneTransitionWithGrayImage(project, earlier, ImageFixture(Ramp(), ".jpg").c_str(),
                                         kSecond));
  const Sound sound = Mix(project);
  for (const double progress : {0.0, 0.25, 0.75, 1.0}) {
    EXPECT_NEAR(LevelAt(sound, 500, 1 + progress), 1 - progress, 0.07);
    EXPECT_NEAR(LevelAt(sound, 1500, 1 + progress), progress, 0.07);
  }
}

TEST(ClipSound, WhichScenesAreHeard) {
  Project project;
  const Shot shot = project.AddScene(QuadrantsPicture(), 0, kSecond);
  TavrelClip* sound_only = qvVESceneAddMedia(shot.scene, Music(500).c_str());
  project.AddPip(ToneVideo(1500), {0, 0, 0.1, 0.1}, 0, kSecond);
  qvVEAddSticker(project, ToneVideo(2500).c_str(), 0, kSecond, 0, 0, 0.1F, 0.1F);
  Ok(qvVESetSceneStatus(qvVEAddOverlay(project, ToneVideo(3500).c_str(), 0, kSecond), 0));

  const std::string path = project.Export();
  EXPECT_EQ(Corners(DecodeImage(path)), "RGBY");
  const Sound sound = DecodeSound(path);
  for (const int hertz : {500, 1500, 2500})
    EXPECT_NEAR(LevelAt(sound, hertz, 0.5), 1, 0.1) << hertz;
  EXPECT_LT(LevelAt(sound, 3500, 0.5), 0.02);

  Ok(qvVESceneDeleteMedia(sound_only));
  Ok(qvVEClearSticker(project));
  const Sound rest = Mix(project);
  EXPECT_LT(LevelAt(rest, 500, 0.5) + LevelAt(rest, 2500, 0.5), 0.02);
  EXPECT_NEAR(LevelAt(rest, 1500, 0.5), 1, 0.1);
}

TEST(AudioTracks, ATrackIsCutLoopedAndMoved) {
  Project project;
  project.AddScene(QuadrantsPicture(), 0, 3 * kSecond);
  TavrelAudioTrack* track =
      qvVEAddAudioMedia(project, BeepingVideo().c_str(), 1, kSecond, 0, kSecond / 2, 0);
  EXPECT_THAT(Mix(project).Onsets(), AreAt({0.9}))
      << "a cut without an end plays to the file's end";
  Ok(qvVESetAudioMediaCutTime(track, kSecond, 2 * kSecond));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({0.9, 1.9, 2.9}));
  Ok(qvVESetAudioMediaTimeline(track, 2 * kSecond, 4 * kSecond));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({2.4, 3.4}));
  Ok(qvVESetAudioMediaPlaySpeed(track, 0.5));
  EXPECT_THAT(Mix(project).Onsets(), Pointwise(DoubleNear(0.08), {2.8}));
  Ok(qvVESetAudioMediaTimeline(track, 0, 0));
  EXPECT_THAT(Mix(project).Onsets(), AreAt({}));
}

TEST(AudioTracks, TracksMixWithTheClipsAndGoWithoutThem) {
  Project project;
  project.AddScene(ToneVideo(500));
  TavrelAudioTrack* quiet =
      qvVEAddAudioMedia(project, Music(1500).c_str(), 1, 0, 0, 0, 2 * kSecond);
  TavrelAudioTrack* high = qvVEAddAudioMedia(project, Music(2000).c_str(), 1, 0, 0, 0, 2 * kSecond);
  EXPECT_TRUE(qvVEAddAudioMedia(project, NumberedVideo().c_str(), 1, 0, 0, 0, kSecond));
  Ok(qvVESetAudioMediaVolFactor(quiet, 0.5));
  Ok(qvVESetAudioMediaFadeTime(quiet, kSecond, 0));
  Ok(qvVESetAudioMediaEffect(high, TAVREL_VOICE_CHIPMUNK));
  const Sound sound = DecodeSound(project.Export());
  EXPECT_NEAR(LevelAt(sound, 500, 1.5), 1, 0.1);
  EXPECT_NEAR(LevelAt(sound, 1500, 0.5), 0.25, 0.05);
  EXPECT_NEAR(LevelAt(sound, 1500, 1.5), 0.5, 0.05);
  EXPECT_GT(LevelAt(sound, 4000, 1.5), 0.5);

  Ok(qvVEDeleteAudioMedia(high));
  EXPECT_LT(LevelAt(Mix(project), 4000, 1.5), 0.02);
  EXPECT_EQ(qvVEClearAudioMedias(project), 1);
  EXPECT_EQ(qvVEClearAudioMedias(project), 0);
  const Sound rest = Mix(project);
  EXPECT_LT(LevelAt(rest, 1500, 1.5), 0.02);
  EXPECT_NEAR(LevelAt(rest, 500, 1.5), 1, 0.1);
}

TEST(AudioTracks, MusicThatOutlastsThePicturesPlaysOverBlack) {
  Project project;
  project.AddScene(QuadrantsPicture(), 0, 5 * kFrame);
  EXPECT_TRUE(qvVEAddAudioMedia(project, Music(500).c_str(), 1, 0, 0, 0, kSecond));
  const std::string path = project.Export();
  const std::vector<Image> frames = DecodeFrames(path);
  ASSERT_EQ(frames.size(), 25U);
  EXPECT_EQ(Corners(frames[4]) + Corners(frames[5]), "RGBYKKKK");
  EXPECT_NEAR(LevelAt(DecodeSound(path), 500, 0.9), 1, 0.1);
}

}  // namespace
}  // namespace tavrel::test
