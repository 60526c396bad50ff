/*
 * Plays samples through a WaveOutCtx and compares what a SoundRecorder caught, or checks the codes
 * returned where no sound can come out. The recorder or SoundSetup is declared before the context,
 * and so outlives it.
 */
#include "waveout/wave_out.h"

#include <gmock/gmock.h>

#include <thread>

#include "platform/error.h"
#include "support/sound_recorder.h"

namespace tavrel::test {
namespace {

TEST(WaveOut, PlaysEverySampleOfWritesOfAnySizeAlsoAfterAFlushOrAReset) {
  const SoundRecorder recorder;
  // 8 s of 44100 stereo frames of 4 bytes are 1,411,200 bytes.
  const Sound sound = Tones({300, 400}, 8);  // More than 1 MiB.
  const std::span samples = sound.samples;
  {
    WaveOutCtx wave;
    ASSERT_EQ(apiOpenAudioDecive(wave, 2, 44100), kOk);
    // Two samples are one stereo frame, hence the single frame recorded after the flush.
    EXPECT_EQ(apiWriteAudioDevice(wave, samples.first(2)), kOk);
    apiFlushAudioDevice(wave);
    EXPECT_EQ(recorder.Recorded().Frames(), 1);
    apiResetAudioDevice(wave);
    EXPECT_EQ(apiWriteAudioDevice(wave, samples.subspan(2)), kOk);
  }
  // No flush precedes this: the rest must have been played by the time the context's scope ends.
  EXPECT_TRUE(recorder.Recorded().samples == sound.samples);
}

TEST(WaveOut, ScalesByTheVolumeAndNeverWraps) {
  const SoundRecorder recorder;
  WaveOutCtx wave;
  ASSERT_EQ(apiOpenAudioDecive(wave, 1, 8000), kOk);
  // Halving gives -2 and 10000, both nearer to zero; -1 leaves the samples as they are; doubling
  // 20001 and -20000 would pass the 16-bit range, so they stop at 32767 and -32768.
  for (const float volume : {0.5F, -1.0F, 2.0F, 0.0F}) {
    wave.volume = volume;
    apiWriteAudioDevice(wave, std::array<int16_t, 3>{-5, 20001, -20000});
  }
  apiFlushAudioDevice(wave);
  EXPECT_THAT(
      recorder.Recorded(1).samples,
      testing::ElementsAre(-2, 10000, -10000, -5, 20001, -20000, -10, 32767, -32768, 0, 0, 0));
}

TEST(WaveOut, MayBeResetWhileAnotherThreadWrites) {
  const SoundRecorder recorder;
  WaveOutCtx wave;
  ASSERT_EQ(apiOpenAudioDecive(wave, 2, 44100), kOk);
  // Declared after the context, so it is joined before the context goes.
  const std::jthread resetter([&] {
    for (int i = 0; i < 200; ++i) apiResetAudioDevice(wave);
  });
  // 441 stereo frames, or 10 ms, so the writes hold 2 s of sound in all.
  const std::vector<int16_t> block(882);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(apiWriteAudioDevice(wave, block), kOk);
}

TEST(WaveOut, FallsBackOnAnotherDevice) {
  const SoundRecorder recorder("spare");
  WaveOutCtx wave;
  ASSERT_EQ(apiOpenAudioDecive(wave, 2, 44100), kOk);
  apiWriteAudioDevice(wave, Tones({300, 400}, 0.1).samples);
  apiFlushAudioDevice(wave);
  // 0.1 s at 44100 frames a second.
  EXPECT_EQ(recorder.Recorded().Frames(), 4410);
}

TEST(WaveOut, FailsQuietlyWithoutAFormatOrADevice) {
  const SoundSetup no_sound;
  testing::internal::CaptureStderr();
  WaveOutCtx wave;
  // Zero channels or a zero rate gives its own code even with no device, while a valid format
  // gives -254, as does a write after the failed opens.
  EXPECT_EQ(apiOpenAudioDecive(wave, 0, 44100), -166);
  EXPECT_EQ(apiOpenAudioDecive(wave, 2, 0), -166);
  EXPECT_EQ(apiOpenAudioDecive(wave, 2, 44100), -254);
  EXPECT_EQ(apiWriteAudioDevice(wave, std::vector<int16_t>(2)), -254);
  apiResetAudioDevice(wave);
  apiFlushAudioDevice(wave);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tavrel::test
