/*
 * Checks the audio reader against FFmpeg-made sounds: samples after seeks and cuts, other output
 * formats, timestamp gaps and damaged or silent files. Most tests load a file, perhaps set an
 * output format, and drain it with ReadAll. The sample checks compare a part with the same
 * reader's own full read, so that codec loss does not count as an error. A reader keeps its
 * position, range end and format between calls, so each test relies on the order in which it sets,
 * seeks and reads.
 */
#include "media/decode/audio_reader.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "platform/error.h"
#include "support/files.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

/// Reads to the end, in blocks that fit no codec's frames.
Sound ReadAll(AudioReaderCtx& reader) {
  Sound sound{reader.target.channels, reader.target.sample_rate, {}};
  std::vector<int16_t> block(1000 * sound.channels);
  // A short block marks the end. A sound of exactly 2,000 frames takes a third call that returns
  // 0, and a negative error code also ends the loop, with nothing copied.
  for (int frames = 1000; frames == 1000;) {
    frames = AudioGetData(reader, block);
    EXPECT_GE(frames, 0);
    std::copy_n(block.begin(), frames * sound.channels, std::back_inserter(sound.samples));
  }
  return sound;
}

/// The largest difference between `part` and what `whole` holds from the sample frame `first` on.
int WorstDifference(const Sound& part, const Sound& whole, int64_t first) {
  int worst = 0;
  for (size_t i = 0; i < part.samples.size(); ++i) {
    // `first` counts frames while `samples` is interleaved, so frame 100 of stereo begins at
    // sample 200. `at` throws when `part` runs past `whole`, so a part that is too long cannot
    // pass.
    worst =
        std::max(worst, std::abs(part.samples[i] - whole.samples.at(first * whole.channels + i)));
  }
  return worst;
}

struct SoundKind {
  std::string name;
  std::string extension;
  std::string options;

  friend void PrintTo(const SoundKind& kind, std::ostream* out) { *out << kind.name; }
};

class SoundOfKind : public testing::TestWithParam<SoundKind> {};

// Noise substitution is random, so that AAC with it never decodes to the same samples twice.
const std::string kAac = "-c:a aac -aac_pns 0";
// The trailing space lets the audio options be appended directly.
const std::string kVideo = "-f lavfi -i color=s=64x36:d=4 -c:v libx264 -g 30 ";

INSTANTIATE_TEST_SUITE_P(
    Sounds, SoundOfKind,
    testing::Values(SoundKind{"Wav", ".wav", ""}, SoundKind{"Mp3", ".mp3", ""},
                    SoundKind{"Mp3VariableRate", ".mp3", "-q:a 7"}, SoundKind{"Flac", ".flac", ""},
                    SoundKind{"Vorbis", ".ogg", "-b:a 400k"}, SoundKind{"BareAac", ".aac", kAac},
                    SoundKind{"AacInMp4", ".mp4", kVideo + kAac},
                    SoundKind{"AacInMkv", ".mkv", kVideo + kAac},
                    SoundKind{"VorbisInMkv", ".mkv", kVideo + "-c:a libvorbis"},
                    SoundKind{"Mp2InPs", ".mpg", kVideo + "-c:a mp2"},
                    SoundKind{"Mp2InTs", ".ts", kVideo + "-c:a mp2"}),
    testing::PrintToStringParamName());

TEST_P(SoundOfKind, IsExactToTheSampleAfterSeeksAndCutsAtAnyRate) {
  // One sample of shift changes these tones by more than 1,000.
  const std::string tones = SoundFixture(Tones({997, 1511}, 4));
  const std::string path =
      FfmpegFixture(GetParam().extension, "-i " + Quote(tones) + " " + GetParam().options);
  const Sound decoded = DecodeSound(path);
  // The second format forces both a mix to mono and a change of rate.
  for (const PcmFormat format : {PcmFormat{2, 44'100}, PcmFormat{1, 48'000}}) {
    const auto reader = AudioLoad2(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(AudioSetOutFormat(*reader, format), kOk);
    const Sound whole = ReadAll(*reader);
    EXPECT_NEAR(whole.Seconds(), decoded.Seconds(), 0.005);
    // Samples compare directly only in the source's own format. The two are aligned at their ends:
    // if `whole` has 100 frames more, the first decoded frame is held against frame 100.
    if (format == reader->source) {
      EXPECT_LE(WorstDifference(decoded, whole, whole.Frames() - decoded.Frames()), 1);
    }

    // The order mixes jumps back and forward, and each seek starts from a reader that has already
    // run to its range end.
    for (const int64_t start : {3'500'000, 1'234'567, 1'700'001, 450'000, 10'000, 0, 2'987'654}) {
      reader->time_end = start + 300'000;
      ASSERT_EQ(AudioSeek(*reader, start), kOk);
      const Sound part = ReadAll(*reader);
      // Each end is put on the frame grid by itself, so two ranges that meet at one instant
      // neither share a frame nor lose one.
      EXPECT_EQ(part.Frames(), format.FrameAt(reader->time_end) - format.FrameAt(start));
      EXPECT_LE(WorstDifference(part, whole, format.FrameAt(start)), 2) << start;
    }

    const auto cut = AudioLoad2(path, 2'222'222, 2'500'000);
    ASSERT_EQ(AudioSetOutFormat(*cut, format), kOk);
    const Sound part = ReadAll(*cut);
    EXPECT_EQ(part.Frames(), format.FrameAt(2'500'000) - format.FrameAt(2'222'222));
    EXPECT_LE(WorstDifference(part, whole, format.FrameAt(2'222'222)), 2);
    // A start beyond the four seconds of sound is an empty read, not an error.
    EXPECT_EQ(ReadAll(*AudioLoad2(path, 100 * kSecond)).Frames(), 0);
  }
}

TEST(AudioReader, DeliversOneToSixChannels) {
  const std::vector<double> hertz = {300, 500, 700, 100, 1100, 1300};
  const std::string path = SoundFixture(Tones(hertz, 1));
  const auto reader = AudioLoad2(path);
  const Sound surround = ReadAll(*reader);
  // Each channel has a tone of its own, so swapped or mixed channels would lose their level here.
  for (int channel = 0; channel < 6; ++channel) {
    EXPECT_NEAR(surround.ToneLevel(hertz[channel], channel), 0.5, 0.01);
  }
  for (int channels = 1; channels <= kMaxChannels; ++channels) {
    AudioSeek(*reader, 0);
    // The target is still that of the round before, so the buffer is sized from it and not from
    // `channels`.
    std::vector<int16_t> quarter(reader->target.FrameAt(kSecond / 4) * reader->target.channels);
    AudioGetData(*reader, quarter);
    ASSERT_EQ(AudioSetOutFormat(*reader, {channels, 32'000}), kOk);
    const Sound rest = ReadAll(*reader);
    // The new format takes over at the current position: three quarters of a second remain, and
    // 0.75 * 32,000 is 24,000 frames.
    EXPECT_EQ(rest.Frames(), 24'000);
    EXPECT_GT(rest.ToneLevel(300), 0.05);
  }
  for (const PcmFormat format : {PcmFormat{0, 8000}, PcmFormat{7, 8000}, PcmFormat{2, 0}}) {
    EXPECT_TRUE(FailsWith(AudioSetOutFormat(*reader, format), ErrorKind::BadArgument));
  }
}

TEST(AudioReader, FollowsAChangeOfFormat) {
  const TempDir folder;
  // The second part is mono at 32,000 Hz, while the output keeps the stereo 44,100 Hz of the
  // first. Passed on without resampling, its tone would rise to about 1,213 Hz and last only 0.73
  // s.
  const std::string bytes = ReadFile(SoundFixture(Tones({440, 440}, 1), ".mp2")) +
                            ReadFile(SoundFixture(Tones({880}, 1, 0.5, 32'000), ".mp2"));
  const auto reader = AudioLoad2(WriteFile(folder / "two.mp2", bytes));
  ASSERT_EQ(reader->target, (PcmFormat{2, 44'100}));
  const Sound sound = ReadAll(*reader);
  EXPECT_NEAR(sound.Seconds(), 2, 0.07);
  EXPECT_NEAR(sound.Slice(0.2, 0.8).Pitch(1), 440, 3);
  EXPECT_NEAR(sound.Slice(1.2, 1.8).Pitch(1), 880, 3);
}

TEST(AudioReader, KeepsLateSoundAndGapsInPlace) {
  // Half a second of tone at 0.5 s, and another at 3 s.
  const std::string path = FfmpegFixture(
      ".mkv",
      "-f lavfi -i color=s=64x36:d=4 -f lavfi -i 'sine=d=1:samples_per_frame=441' -c:a pcm_s16le "
      "-af 'asetpts=PTS+(0.5+2*gte(T\\,0.4999))/TB'");
  const Sound whole = ReadAll(*AudioLoad2(path));
  EXPECT_THAT(whole.Onsets(0.05), ElementsAre(DoubleNear(0.5, 0.002), DoubleNear(3, 0.002)));
  EXPECT_NEAR(whole.Seconds(), 3.5, 0.002);
  // Times count from the start of the range, so the tone at 3 s is heard at 1 s.
  EXPECT_THAT(ReadAll(*AudioLoad2(path, 2 * kSecond)).Onsets(0.05),
              ElementsAre(DoubleNear(1, 0.002)));
}

TEST(AudioReader, DoesNotFillAnAbsurdGapWithSilence) {
  const auto reader = AudioLoad2(FfmpegFixture(
      ".mka", "-f lavfi -i sine=d=1 -c:a pcm_s16le -af 'asetpts=PTS+90000*gte(T\\,0.5)/TB'"));
  reader->time_end = 10 * kSecond;
  // The second half of the tone follows the first directly. Silence up to the range end would make
  // 441,000 frames.
  EXPECT_EQ(ReadAll(*reader).Frames(), 44'100);
}

TEST(AudioReader, ReadsPastDamageAndRefusesFilesWithoutSound) {
  const TempDir folder;
  std::string bytes = ReadFile(SoundFixture(Tones({440, 440}, 3), ".m4a"));
  // The bytes are overwritten in place, so the offsets of everything behind them still hold. The
  // tone is then measured from 2 s on, well after the damage.
  bytes.replace(bytes.size() / 3, 2000, 2000, '\xEE');
  const Sound sound = ReadAll(*AudioLoad2(WriteFile(folder / "damaged.m4a", bytes)));
  EXPECT_NEAR(sound.Seconds(), 3, 0.03);
  EXPECT_NEAR(sound.Slice(2, 2.9).ToneLevel(440), 0.5, 0.03);

  EXPECT_FALSE(AudioLoad2(NumberedVideo()));
  EXPECT_FALSE(AudioLoad2(WriteFile(folder / "empty.mp3", "")));
}

}  // namespace
}  // namespace tavrel::test
