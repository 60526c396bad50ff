/*
 * Compares what a preview sends to the sound device with what an export of the same project
 * contains. Where the preview plays from start to end undisturbed or under edits to the picture,
 * the two must match sample by sample. Where it starts in the middle or the sound is edited, the
 * level of single tones is measured instead. TakeRecorded cuts the recording into the parts that
 * belong to one playback, so it has to be called after each one that is checked.
 */
#include <algorithm>
#include <cmath>
#include <thread>

#include "api/preview/preview_support.h"

namespace tavrel::test {
namespace {

using namespace std::chrono_literals;

/// Half of full scale, for one second.
TavrelAudioTrack* AddTone(TavrelProject* project, double hertz, int64_t end) {
  const std::string path = SoundFixture(Tones({hertz, hertz}, 1));
  return qvVEAddAudioMedia(project, path.c_str(), 1, 0, kSecond, 0, end);
}

testing::AssertionResult IsAtVolume(const Sound& played, const Sound& exported, double volume = 1) {
  // A silent export is refused, since it would match a preview that plays nothing.
  if (played.samples.size() != exported.samples.size() || exported.Peak() == 0) {
    return testing::AssertionFailure() << played.Frames() << " frames for " << exported.Frames();
  }
  // Leaves room for rounding either way: 1001 at volume 0.25 is 250.25, so 250 and 251 both pass.
  // At volume 1 the samples must be equal, and at 0 they must all be 0.
  const auto same = [&](int16_t a, int16_t b) { return std::abs(a - b * volume) < 1; };
  const auto difference = std::ranges::mismatch(played.samples, exported.samples, same).in1;
  return testing::AssertionResult(difference == played.samples.end())
         << "they differ at sample " << difference - played.samples.begin();
}

class PreviewSound : public PreviewTest {
 protected:
  Shot AddVideoWithSound(int64_t end) {
    return project_.AddScene(NumberedVideo({.sound = "sine=440"}), 0, end);
  }

  /// What has been played since the last call.
  Sound TakeRecorded() {
    Sound sound = recorder_.Recorded();
    // The recorder returns everything since its start. If 1000 samples were known and there are
    // now 2500, the first 1000 are dropped and the mark moves to 2500.
    const auto known = std::exchange(taken_, std::ssize(sound.samples));
    sound.samples.erase(sound.samples.begin(), sound.samples.begin() + known);
    return sound;
  }

  /// Whether a playing preview comes to play the two frequencies at these levels.
  bool Hears(double level_440, double level_1000) const {
    return Eventually([&] {
      std::this_thread::sleep_for(20ms);
      const Sound sound = recorder_.Recorded();
      if (sound.Seconds() < 0.2) return false;
      // A tenth of a second that ends 50 ms before the newest sound. It holds 44 whole waves of
      // 440 Hz and 100 of 1000 Hz, so neither tone adds to the level of the other.
      const Sound last = sound.Slice(sound.Seconds() - 0.15, sound.Seconds() - 0.05);
      return std::abs(last.ToneLevel(440) - level_440) < 0.01 &&
             std::abs(last.ToneLevel(1000) - level_1000) < 0.01;
    });
  }

 private:
  ptrdiff_t taken_ = 0;
};

TEST_F(PreviewSound, IsTheExportsAtTheVolumeSet) {
  Ok(qvVESetMediaFadeTime(AddVideoWithSound(10 * kFrame).clip, 2 * kFrame, 2 * kFrame));
  // The track lasts two frames longer than the video, so twelve frames of 40 ms make 0.48 s.
  Ok(qvVESetAudioMediaEffect(AddTone(project_, 1000, 12 * kFrame), TAVREL_VOICE_DEEP));
  const Sound exported = DecodeSound(project_.Export(".wav"));
  EXPECT_NEAR(exported.Seconds(), 0.48, 1e-4);

  int finishes = 0;
  for (const double volume : {1.0, 0.25, 0.0}) {
    Ok(qvVESetVolume(project_, volume));
    Ok(qvVEPreview(project_));
    ASSERT_TRUE(Finishes(++finishes));
    EXPECT_TRUE(IsAtVolume(TakeRecorded(), exported, volume)) << volume;
  }
  // The preview's volume is still 0 here, and the export is as loud as before.
  EXPECT_TRUE(IsAtVolume(DecodeSound(project_.Export(".wav")), exported));
  for (const double volume : {-0.1, 1.1, std::nan("")}) {
    EXPECT_TRUE(FailsWith(qvVESetVolume(project_, volume), TAVREL_ERROR_BAD_ARGUMENT));
  }
}

TEST_F(PreviewSound, GoesOnFromASeekWhateverTheFormatOfExports) {
  AddVideoWithSound(kSecond);
  const Sound exported = DecodeSound(project_.Export(".wav"));
  // The second export uses this format. The preview after it must still sound like the first one.
  Ok(qvVESetAudioChannels(project_, 1));
  Ok(qvVESetAudioSamples(project_, 8000));
  project_.Export(".wav");

  StartPausedAt(15 * kFrame);
  ASSERT_TRUE(ShowsNumber(15));
  Ok(qvVEPreviewConintue(project_));
  ASSERT_TRUE(Finishes(1));
  const Sound played = TakeRecorded();
  // Ten of the 25 frames are left after the seek, which makes 0.4 s.
  EXPECT_NEAR(played.Seconds(), 0.4, 1e-4);
  EXPECT_NEAR(played.ToneLevel(440), exported.ToneLevel(440), 0.002);
}

TEST_F(PreviewSound, IsUntouchedByASliderDragAndASnapshot) {
  const Shot shot = AddVideoWithSound(2 * kSecond);
  AddTone(project_, 1000, 2 * kSecond);
  const Sound exported = DecodeSound(project_.Export(".wav"));

  Ok(qvVEPreview(project_));
  for (int step = 0; Position() < 2 * kSecond; ++step) {
    std::this_thread::sleep_for(30ms);
    // The brightness runs from 1 to 20, so each call changes the picture. A gap or a repeat in the
    // sound would break the comparison below.
    Ok(qvVESetMediaBright(shot.clip, 1 + step % 20));
    if (step == 20) {
      EXPECT_EQ(ReadNumber(project_.Snapshot(45 * kFrame)), 45);
    }
  }
  ASSERT_TRUE(Finishes(1));
  EXPECT_TRUE(IsAtVolume(TakeRecorded(), exported));
  EXPECT_TRUE(ShowsNumber(49));
}

TEST_F(PreviewSound, FollowsEditsWhileItPlays) {
  const Shot shot = AddLoop();
  Ok(qvVEPreview(project_));
  ASSERT_TRUE(Plays());
  TavrelAudioTrack* track = AddTone(project_, 1000, kEndless);
  EXPECT_TRUE(Hears(0, 0.5));
  Ok(qvVESetAudioMediaVolFactor(track, 0.5));
  EXPECT_TRUE(Hears(0, 0.25));

  TavrelClip* clip = qvVESceneCreateMedia(SoundFixture(Tones({440, 440}, 1)).c_str());
  // The sound lasts one second and the scene far longer, so without this it would soon fall
  // silent.
  Ok(qvVESetMediaRepeat(clip, 1));
  Ok(qvVESceneAddMediaHandle(shot.scene, clip));
  EXPECT_TRUE(Hears(0.5, 0.25));
  Ok(qvVESetVolume(project_, 0.5));
  // The volume applies to the whole mix: 0.5 and 0.25 are both halved. Deleting the track then
  // takes away only the 1000 Hz tone.
  EXPECT_TRUE(Hears(0.25, 0.125));
  Ok(qvVEDeleteAudioMedia(track));
  EXPECT_TRUE(Hears(0.25, 0));
  Ok(qvVESetMediaFactor(clip, 0));
  EXPECT_TRUE(Hears(0, 0));
  EXPECT_TRUE(Plays());
}

TEST_F(PreviewSound, AloneNeedsNoWindow) {
  Project music;
  AddTone(music, 440, 8 * kFrame);
  EXPECT_EQ(qvVEGetTotalPlaybackTime(music), 8 * kFrame);
  const auto count = [](void* user) { ++*static_cast<std::atomic<int>*>(user); };
  // Counts into the fixture's own counter, so that Finishes can wait for this project. The
  // fixture's project is never played here.
  Ok(qvVESetPreviewPlayFinishCallback(music, count, &finishes_));
  Ok(qvVEPreview(music));
  ASSERT_TRUE(Finishes(1));
  EXPECT_EQ(qvVEGetCurrentPlaybackTime(music), 8 * kFrame);
  EXPECT_TRUE(IsAtVolume(TakeRecorded(), DecodeSound(music.Export(".wav"))));
}

TEST_F(PreviewSound, IsLeftOutOnAMachineWithoutADevice) {
  // Stands before the project, so that it is in place when the project is made and until after it
  // is gone.
  const SoundSetup no_device;
  Project silent;
  silent.AddScene(NumberedVideo({.sound = "sine=440"}), 0, 8 * kFrame);
  // Attach would give the window to the fixture's project, so the steps are done by hand. window_
  // is still set, as ShowsNumber reads it.
  window_ = display_.CreateWindow(kWidth, kHeight);
  Ok(qvVESetPreviewWindowsHwnd(silent, window_));
  Ok(qvVEPreviewInit(silent));
  Ok(qvVESetVolume(silent, 0.5));
  Ok(qvVEPreview(silent));
  EXPECT_TRUE(ShowsNumber(7));
  // Time goes on to the end although no sound device sets the pace.
  EXPECT_TRUE(Eventually([&] { return qvVEGetCurrentPlaybackTime(silent) == 8 * kFrame; }));
  EXPECT_EQ(TakeRecorded().Frames(), 0);
}

}  // namespace
}  // namespace tavrel::test
