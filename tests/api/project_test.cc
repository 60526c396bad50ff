#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "api/project_support.h"
#include "support/host_folder.h"

namespace tavrel::test {
namespace {

#define EXPECT_REFUSED(call) EXPECT_TRUE(FailsWith(call, TAVREL_ERROR_BAD_ARGUMENT))

void ExpectRefused(TavrelScene* scene) {
  EXPECT_REFUSED(qvVEUpdateSceneTimeline(scene, 0, kSecond));
  EXPECT_REFUSED(qvVESceneClearMedia(scene));
  EXPECT_REFUSED(qvVEUpdateStickerShowRect(scene, 0, 0, 1, 1));
  EXPECT_REFUSED(qvVERemoveScene(scene));
  EXPECT_FALSE(qvVESceneAddMedia(scene, QuadrantsPicture().c_str()));
}

void ExpectRefused(TavrelClip* clip) {
  EXPECT_REFUSED(qvVESetMediaBright(clip, 10));
  EXPECT_REFUSED(qvVESetMediaCutTime(clip, 0, kSecond));
  EXPECT_REFUSED(qvVESetMediaStatus(clip, 0));
  EXPECT_REFUSED(qvVEMediaClearZoom(clip));
  EXPECT_REFUSED(qvVESceneRemoveMedia(clip));
  EXPECT_FALSE(qvVEMediaAddMosaic(clip, 0, 0, 1, 1));
}

void ExpectRefused(TavrelAudioTrack* track) {
  EXPECT_REFUSED(qvVESetAudioMediaVolFactor(track, 1));
  EXPECT_REFUSED(qvVESetAudioMediaTimeline(track, 0, kSecond));
  EXPECT_REFUSED(qvVERemoveAudioMedia(track));
}

void ExpectRefused(TavrelProject* project) {
  uint8_t pixel[4];
  EXPECT_REFUSED(qvVESetFrameSize(project, 64, 36));
  EXPECT_REFUSED(qvVESetOutPath(project, "out.mp4"));
  EXPECT_REFUSED(qvVESetErrorNotifyCB(project, nullptr));
  EXPECT_REFUSED(qvVESetParticleSize(project, 1));
  EXPECT_REFUSED(qvVEClearScenes(project));
  EXPECT_REFUSED(qvVEClearCaptions(project));
  EXPECT_REFUSED(qvVEEditMedia(project));
  EXPECT_REFUSED(qvVEEditStop(project));
  EXPECT_REFUSED(qvVEEditProgress(project));
  EXPECT_REFUSED(qvVEGetSnapShot(project, 0, 1, 1, pixel));
  EXPECT_REFUSED(qvVECloseMediaEditor(project));
  EXPECT_FALSE(qvVEAddOverlay(project, QuadrantsPicture().c_str(), 0, kSecond));
  EXPECT_FALSE(qvVECreateCaption(project, QuadrantsPicture().c_str(), 0, kSecond, 0, 0, 1, 1));
}

/// One of everything, with all the extras that a clip can have in the engine, built and open.
struct FullProject {
  FullProject() {
    shot = project.AddScene(NumberedVideo({.sound = "sine=440"}), 0, 4 * kFrame);
    Ok(qvVESetMediaDisplayMode(shot.clip, TAVREL_DISPLAY_FIT_OVER_BLUR));
    Ok(qvVESetMediaCaptionAnimation(shot.clip, TAVREL_ENTRY_MIRROR));
    Ok(qvVESetSceneTransitionMode(project, shot.scene, TAVREL_TRANSITION_ACROSS_CUT));
    Ok(qvVESetSceneTransitionWithGrayImage(project, shot.scene,
                                           ImageFixture(Ramp(), ".jpg").c_str(), 4 * kFrame));
    project.AddScene(PlainPicture(kRed), 4 * kFrame, 8 * kFrame);
    masked = project.AddPip(NumberedVideo(), {0, 0, 0.5, 0.5}, 0, 8 * kFrame);
    Ok(qvVESetMediaMaskVideo(masked.clip, StillVideo(Ramp()).c_str()));
    caption = project.AddCaption(QuadrantsPicture(), {0.5, 0.5, 1, 1}, 0, 8 * kFrame);
    track = qvVEAddAudioMedia(project, SoundFixture(Tones({880}, 1)).c_str(), 1, 0, 0, 0, kFrame);
    project.Export();
    project.Snapshot(3 * kFrame);
  }

  Project project;
  Shot shot;
  Shot masked;
  TavrelClip* caption = nullptr;
  TavrelAudioTrack* track = nullptr;
};

TEST(Handles, NullOnesAreRefusedButWhereACallSaysOtherwise) {
  ExpectRefused(static_cast<TavrelProject*>(nullptr));
  ExpectRefused(static_cast<TavrelScene*>(nullptr));
  ExpectRefused(static_cast<TavrelClip*>(nullptr));
  ExpectRefused(static_cast<TavrelAudioTrack*>(nullptr));

  Ok(qvVESetSceneRepeat(nullptr, 1));
  Ok(qvVESetSceneStatus(nullptr, 0));
  EXPECT_REFUSED(qvVESetPIPSceneLevel(nullptr, nullptr, 1));
  EXPECT_REFUSED(qvVESetSceneTransitionWithShader(nullptr, nullptr, "a.frag", kSecond));
  Ok(qvVESetSceneTransitionMode(nullptr, nullptr, 1));
  Ok(qvVESetSceneTransitionWithGrayImage(nullptr, nullptr, nullptr, 0));
  Ok(qvVESetMediaCaptionAnimation(nullptr, 1));
  Ok(qvVESetMediaCaptionAnimationTime(nullptr, 1));
  Ok(qvVEStopSnapShot(nullptr));
  Ok(qvVEDeleteScene(qvVESetFilter(nullptr, 12, 0, kSecond)));
}

TEST(Handles, WhatWasDeletedIsRefusedAndLeavesNothingInTheExport) {
  FullProject full;
  Ok(qvVESceneDeleteMedia(full.masked.clip));
  ExpectRefused(full.masked.clip);
  Ok(qvVEDeleteScene(full.shot.scene));
  ExpectRefused(full.shot.scene);
  ExpectRefused(full.shot.clip);
  Ok(qvVEDeleteCaption(full.project, full.caption));
  EXPECT_REFUSED(qvVEDeleteCaption(full.project, full.caption));
  EXPECT_REFUSED(qvVESetCaptionFadeTime(full.project, full.caption, 1, 1));
  Ok(qvVEDeleteAudioMedia(full.track));
  ExpectRefused(full.track);

  const std::string path = full.project.Export();
  const std::vector<Image> frames = DecodeFrames(path);
  ASSERT_EQ(frames.size(), 8U);
  EXPECT_EQ(Corners(frames[3]) + Corners(frames[4]), "KKKKRRRR");
  EXPECT_EQ(Probe(path, "stream=codec_type"), "video");
}

TEST(Handles, ADestroyedProjectTakesAllThatItOwnsWithIt) {
  FullProject full;
  TavrelClip* never_added =
      qvVECreateCaption(full.project, QuadrantsPicture().c_str(), 0, kSecond, 0, 0, 1, 1);
  Ok(qvVEVirtualVideoDestory(full.project));
  ExpectRefused(static_cast<TavrelProject*>(full.project));
  ExpectRefused(full.shot.scene);
  for (TavrelClip* clip : {full.shot.clip, full.caption, never_added}) ExpectRefused(clip);
  ExpectRefused(full.track);
}

TEST(Handles, ASceneAndAClipHaveOneOwner) {
  Project project;
  Project other;
  const Shot shot = project.AddScene(PlainPicture(kWhite));
  TavrelClip* caption = project.AddCaption(PlainPicture(kRed), {0, 0, 0.5, 1});
  Ok(qvVESetMediaTransparency(shot.clip, 0.5));
  Ok(qvVEAddScene(project, shot.scene));
  EXPECT_REFUSED(qvVEAddScene(other, shot.scene));
  EXPECT_REFUSED(qvVESceneAddMediaHandle(shot.scene, shot.clip));
  EXPECT_REFUSED(qvVEDeleteCaption(other, caption));
  EXPECT_REFUSED(qvVEDeleteCaption(project, shot.clip));
  EXPECT_REFUSED(qvVESetPIPSceneLevel(other, shot.scene, 1));
  EXPECT_REFUSED(qvVESetSceneTransitionWithShader(other, shot.scene, "a.frag", kSecond));
  EXPECT_REFUSED(qvVESetPIPSceneLevel(nullptr, shot.scene, 1));
  EXPECT_REFUSED(qvVESetSceneTransitionWithShader(nullptr, shot.scene, "a.frag", kSecond));
  EXPECT_REFUSED(qvVEDeleteScene(reinterpret_cast<TavrelScene*>(shot.clip)));
  const Image frame = project.Snapshot();
  EXPECT_TRUE(Near(frame.AtFraction(0.2, 0.5), kRed));
  EXPECT_TRUE(Near(frame.AtFraction(0.8, 0.5), {128, 128, 128}, 3));
}

TEST(Arguments, ThoseOutOfRangeAreRefusedAndChangeNothing) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
  const std::string too_long = std::string(TAVREL_MAX_PATH, 'x') + ".png";
  Project project;
  const auto [scene, clip] = project.AddScene(NumberedVideo({.sound = "sine=440"}), 0, 8 * kFrame);
  TavrelAudioTrack* track =
      qvVEAddAudioMedia(project, SoundFixture(Tones({880}, 1)).c_str(), 1, 0, 0, 0, 8 * kFrame);
  const std::string path = project.Export();
  const std::vector<Image> frames = DecodeFrames(path);
  const Sound sound = DecodeSound(path);

  EXPECT_FALSE(qvVECreateScene(-1, kSecond) || qvVECreateScene(0, 0) || qvVECreatePIPScene(2, 1));
  EXPECT_REFUSED(qvVEUpdateSceneTimeline(scene, 2, 1));
  EXPECT_REFUSED(qvVEUpdateSceneTimeline(scene, 0, kForever));
  EXPECT_REFUSED(qvVESetSceneTransitionMode(project, scene, 5));
  EXPECT_REFUSED(qvVESetSceneTransitionWithShader(project, scene, "a.frag", 0));
  // A rectangle turned over, or one without area, is no region.
  for (const auto& [left, top, right, bottom] :
       {std::array{0.5F, 0.F, 0.4F, 1.F}, std::array{0.F, 0.5F, 1.F, 0.4F},
        std::array{0.F, 0.F, 0.F, 1.F}}) {
    EXPECT_FALSE(qvVEMediaAddMosaic(clip, left, top, right, bottom));
    EXPECT_FALSE(qvVEMediaAddDeLogo(clip, left, top, right, bottom));
    EXPECT_FALSE(qvVEMediaAddZoom(clip, 0, 0, left, top, right, bottom));
    EXPECT_FALSE(qvVEAddMosaic(project, left, top, right, bottom, 0, kSecond));
  }
  // What every export would fail on, or lose the sound by.
  EXPECT_REFUSED(qvVESetSceneTransitionWithGrayImage(project, scene, "wipe.png", kSecond));
  EXPECT_REFUSED(qvVESetMediaAnimation(clip, "spin.frag", 0, 0, 0));
  EXPECT_REFUSED(qvVESetMediaTimeLine(clip, -1, kSecond));
  EXPECT_REFUSED(qvVESetMediaCutTime(clip, 2 * kFrame, kFrame));
  EXPECT_REFUSED(qvVESetMediaPlaySpeed(clip, 0));
  EXPECT_REFUSED(qvVESetMediaPlaySpeed(clip, kNan));
  EXPECT_REFUSED(qvVESetMediaShowRect(clip, 0, 0, kNan, 1));
  EXPECT_REFUSED(qvVESetMediaClip(clip, kNan, 0, 0.5, 1));
  EXPECT_REFUSED(qvVESetMediaRotateAngle(clip, -90));
  EXPECT_REFUSED(qvVESetMediaAnimationAngle(clip, -1));
  EXPECT_REFUSED(qvVESetMediaFlip(clip, 5));
  EXPECT_REFUSED(qvVESetMediaTransparency(clip, kNan));
  EXPECT_REFUSED(qvVESetMediaViewFadeTime(clip, kSecond, -1));
  EXPECT_REFUSED(qvVESetMediaCaptionAnimation(clip, 19));
  EXPECT_REFUSED(qvVESetMediaMaskImg(clip, too_long.c_str()));
  EXPECT_REFUSED(qvVESetMediaFactor(clip, 5.01F));
  EXPECT_REFUSED(qvVESetMediaFadeTime(clip, -1, kSecond));
  EXPECT_REFUSED(qvVESetMediaAudioEffect(clip, 16));
  EXPECT_REFUSED(qvVESetMediaAudioNsLevel(clip, 5));
  EXPECT_REFUSED(qvVESetAudioMediaVolFactor(track, kNan));
  EXPECT_REFUSED(qvVESetAudioMediaTimeline(track, 2, 1));
  EXPECT_REFUSED(qvVESetAudioMediaEffect(track, TAVREL_VOICE_HALL + 1));
  EXPECT_REFUSED(qvVESetAudioMediaNsLevel(track, -1));
  EXPECT_REFUSED(qvVESetFrameSize(project, 0, 720));
  EXPECT_REFUSED(qvVESetFrameSize(project, 1 << 20, 1 << 20));
  EXPECT_REFUSED(qvVESetFrameAppendBlackSize(project, 2, -2, 0, 0));
  EXPECT_REFUSED(qvVESetFPS(project, 61));
  EXPECT_REFUSED(qvVESetFPS(project, kNan));
  EXPECT_REFUSED(qvVESetVideoCodec(project, nullptr));
  for (const int kbit : {0, 645, 665, 100'000}) EXPECT_REFUSED(qvVESetAudioBitrate(project, kbit));
  for (const int rate : {0, 10, 7999, 48001}) EXPECT_REFUSED(qvVESetAudioSamples(project, rate));
  EXPECT_REFUSED(qvVESetAudioChannels(project, 7));
  EXPECT_REFUSED(qvVESetOutPath(project, "no extension"));
  EXPECT_REFUSED(qvVEGetSnapShot(project, 0, 64, 36, nullptr));
  EXPECT_FALSE(qvVEAddSticker(project, QuadrantsPicture().c_str(), 2, 1, 0, 0, 1, 1));
  EXPECT_FALSE(qvVEAddMosaic(project, 0, 0, kNan, 1, 0, kSecond));

  Ok(qvVEEditMedia(project));
  const std::vector<Image> again = DecodeFrames(path);
  ASSERT_EQ(again.size(), frames.size());
  EXPECT_LT(MeanDifference(again.back(), frames.back()), 2);
  EXPECT_TRUE(DecodeSound(path).samples == sound.samples);
}

TEST(Arguments, AFileThatIsNoMediaGivesNoClipAndLeavesTheReason) {
  const TempDir folder;
  for (const std::string& path :
       {folder / "missing.mp4", WriteFile(folder / "text.mp4", "text"), folder.path()}) {
    EXPECT_FALSE(qvVESceneCreateMedia(path.c_str()));
    int32_t low = 0;
    int32_t high = 0;
    qvVEGetLastErrorCode(&low, &high);
    EXPECT_EQ(low, 65536 - TAVREL_ERROR_BAD_ARGUMENT);
    EXPECT_LT(high, 0);
  }
  qvVEGetLastErrorCode(nullptr, nullptr);
}

TEST(IdleCalls, TheyGiveTheirResultsAndLeaveThePictureAlone) {
  Project project;
  const auto [scene, clip] = project.AddScene(ImageFixture(Chequers()));
  const std::string path = QuadrantsPicture();
  TavrelScene* mosaic = qvVEAddMosaic(project, 0, 0, 0.5, 0.5, 0, kSecond);
  const Image before = project.Snapshot();

  Ok(qvVEEditInit(nullptr, nullptr));
  Ok(qvVESetMediaBCS(clip, 9, 9, 9, 9, 9, 9, 9, 9));
  Ok(qvVESetMediaGrayPng(clip, path.c_str()));
  Ok(qvVESetMediaGrayValue(clip, 9, 9));
  Ok(qvVERemoveMeidaFilter(project, clip, 1));
  EXPECT_REFUSED(qvVESetMediaFilter(project, clip, 1));
  EXPECT_EQ(qvVESetSceneTransition(project, scene, 6, path.c_str(), kSecond), 0);
  Ok(qvVClearFilters(project));
  Ok(qvVEUpdateMosaicRect(project, mosaic, 0, 0, 1, 1));
  Ok(qvSetCaptionShowTopMost(1, nullptr));
  EXPECT_REFUSED(qvSetCaptionShowTopMost(0, nullptr));
  Ok(qvVESetParticleImage(project, path.c_str()));
  Ok(qvVEParticleAnimationStart(project));
  Ok(qvVEParticleAnimationMove(project, 0.5, 0.5));
  Ok(qvVEParticleAnimationSave(project));
  EXPECT_EQ(MeanDifference(project.Snapshot(), before), 0);
}

TEST(OpenGl, ItsVersionIsKnownWithoutAProjectOrADisplay) {
  Ok(qvVEGetOpenGLVersion(nullptr));
  char version[TAVREL_OPENGL_VERSION_SIZE] = "";
  Ok(qvVEGetOpenGLVersion(version));
  EXPECT_THAT(version, testing::MatchesRegex("[2-9]\\.[0-9].*"));
}

TEST(OpenGl, WithoutItAnExportAndASnapshotSaySoAndNoVersionIsGiven) {
  // No driver at all, and one that lacks an extension that the renderer needs.
  for (const auto& [variable, value] :
       {std::pair{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/none.json"},
        {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_array_object"}}) {
    SCOPED_TRACE(variable);
    const HostFolder host;
    host.Run([&] {
      setenv(variable, value, 1);
      char version[TAVREL_OPENGL_VERSION_SIZE] = "";
      EXPECT_EQ(qvVEGetOpenGLVersion(version), 0);
      EXPECT_STREQ(version, "");
      EXPECT_EQ(qvVECheckOpenGLEnv(), 0);
      // A frame that needs drawing: a plain picture alone is written without.
      Project project;
      project.AddScene(QuadrantsPicture());
      project.AddPip(QuadrantsPicture(), {0, 0, 0.5, 0.5});
      std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
      EXPECT_TRUE(FailsWith(qvVEGetSnapShot(project, 0, kWidth, kHeight, pixels.data()),
                            TAVREL_ERROR_OPENGL));
      project.SetOutput();
      EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_OPENGL));
    });
  }
}

}  // namespace
}  // namespace tavrel::test
