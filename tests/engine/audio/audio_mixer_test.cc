/*
 * Compares the output of the mixer with sounds that are put together by hand, mostly sample by
 * sample. Mix renders a whole slide, while some tests call MixBlock themselves to edit the slide
 * between blocks or to watch open files. The slide owns the items and the mixer reads them anew
 * for a block, so setters take effect while it runs. The AudioThread tests send the same mix
 * through an encoder and read the written file back.
 */
#include "engine/audio/audio_mixer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

#include "../mix_support.h"
#include "engine/audio/audio_thread.h"
#include "media/encode/encoder.h"
#include "support/files.h"
#include "support/results.h"

namespace tavrel::test {
namespace {

constexpr int64_t ms = kMillisecond;

// The format comes from the first part, so the list must not be empty and the parts must share one
// format.
Sound Joined(std::initializer_list<Sound> parts) {
  Sound all{parts.begin()->channels, parts.begin()->rate, {}};
  for (const Sound& part : parts) {
    all.samples.insert(all.samples.end(), part.samples.begin(), part.samples.end());
  }
  return all;
}

Sound Silence(double seconds) { return Tones({0, 0}, seconds); }

/// One second that stays at one value.
std::string Level(int16_t value) {
  return SoundFixture({2, 44100, std::vector<int16_t>(2 * 44100, value)});
}

testing::AssertionResult Same(const Sound& got, const Sound& expected) {
  if (got.samples == expected.samples) return testing::AssertionSuccess();
  // If the result is merely too short, the mismatch is at its end and the message names its length
  // as the first wrong frame.
  const auto where = std::ranges::mismatch(got.samples, expected.samples).in1;
  return testing::AssertionFailure()
         << got.Frames() << " frames for " << expected.Frames() << ", the first wrong one is "
         << (where - got.samples.begin()) / got.channels;
}

class Mixer : public testing::Test {
 protected:
  SlideCtx slide_;
  // Noise hardly repeats itself, so a shift by a single frame already fails the comparison. It
  // must be declared before path_, which is made from it.
  const Sound noise_ = Noise(2);
  const std::string path_ = SoundFixture(noise_);
};

TEST_F(Mixer, PlacesAnItemToTheSampleInAnyFormat) {
  for (const PcmFormat format :
       {PcmFormat{1, 48000}, {2, 22050}, {3, 8000}, {4, 11025}, {5, 32000}, {6, 44100}}) {
    SlideCtx slide;
    slide.audio_format = format;
    const Sound sound = Noise(0.5, 1, format.channels, format.sample_rate);
    AddSound(slide, SoundFixture(sound), {123'456, 777'777});

    Sound expected = sound;
    // Both ends are rounded by FrameAt, as 123,456 us at 48,000 Hz fall between frames 5925 and
    // 5926. The noise ends at about 0.62 s and the rest up to the end of the item is silence.
    expected.samples.insert(expected.samples.begin(), format.FrameAt(123'456) * format.channels, 0);
    expected.samples.resize(format.FrameAt(777'777) * format.channels);
    EXPECT_TRUE(Same(Mix(slide), expected)) << format.channels;
  }
}

TEST_F(Mixer, JoinsThePiecesOfASplitSoundWithoutASeam) {
  for (int piece = 59; piece >= 0; --piece) {
    // Multiplying before dividing makes the end of a piece equal the start of the next, such as
    // 33,333 us. The pieces are added from last to first, so the result must not depend on their
    // order.
    const TimeRange range{piece * kSecond / 30, (piece + 1) * kSecond / 30};
    AddSound(slide_, path_, range, range);
  }
  EXPECT_TRUE(Same(Mix(slide_), noise_));
}

TEST_F(Mixer, NeitherDriftsNorHoldsFilesOverAMinuteOfCuts) {
  Sound beep = Tones({1000, 1000}, 0.05);
  beep.samples.resize(2 * 44100);
  const std::string path = SoundFixture(beep);
  // This length is 30,900.87 frames. If each cut were rounded to 30,901, the last of the 88 starts
  // would be 11 frames late, about 0.26 ms, and the tolerance is 0.1 ms.
  constexpr int64_t kLength = 700'700;
  std::vector<double> starts;
  for (int64_t start = 0; start < 61 * kSecond; start += kLength) {
    AddSound(slide_, path, {start, start + kLength}, {0, kLength});
    starts.push_back(static_cast<double>(start) / kSecond);
  }

  // Counts the entries of /proc/self/fd, which exists on Linux. The descriptor for the listing
  // itself is in both counts and cancels out.
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto files_before = open_files();
  Sound sound;
  AudioMixer mixer(slide_);
  for (int block = 0; !mixer.AtEnd(); ++block) {
    // A block lasts 10 ms, so the files are counted once a second. The 88 items may not keep more
    // than five open.
    ASSERT_EQ(mixer.MixBlock(), kOk);
    sound.samples.insert(sound.samples.end(), mixer.block().begin(), mixer.block().end());
    if (block % 100 == 0) {
      ASSERT_LE(open_files(), files_before + 5);
    }
  }
  EXPECT_EQ(sound.Frames(), slide_.audio_format.FrameAt(slide_.total_time));
  EXPECT_THAT(sound.Onsets(), testing::Pointwise(testing::DoubleNear(0.0001), starts));
}

TEST_F(Mixer, LoopsOnlyACutWithAnEndAndSeeksIntoTheSamePlace) {
  const auto cut = [&](double from, double to) { return noise_.Slice(from, to); };
  // The item lasts 3 s and the file 2 s. A cut of 1.2 s plays two and a half times. An end at 9 s
  // is cut back to the end of the file, so 0.8 s repeat. An end of 0 means the rest of the file
  // and does not loop, and a cut wholly behind the file is silent.
  const struct {
    TimeRange cut;
    bool loop;
    Sound expected;
  } cases[] = {
      {{200 * ms, 1400 * ms}, true, Joined({cut(0.2, 1.4), cut(0.2, 1.4), cut(0.2, 0.8)})},
      {{1200 * ms, 9000 * ms},
       true,
       Joined({cut(1.2, 2), cut(1.2, 2), cut(1.2, 2), cut(1.2, 1.8)})},
      {{200 * ms, 1400 * ms}, false, Joined({cut(0.2, 1.4), Silence(1.8)})},
      {{500 * ms, 0}, true, Joined({cut(0.5, 2), Silence(1.5)})},
      {{5000 * ms, 6000 * ms}, true, Silence(3)},
  };
  AudioMedia* item = AddSound(slide_, path_, {kSecond, 4 * kSecond});
  for (const auto& one : cases) {
    SCOPED_TRACE(&one - cases);
    apiSetAudioMediaCutTime(slide_, item, one.cut);
    apiSetAudioMediaLoop(slide_, item, one.loop);
    EXPECT_TRUE(Same(Mix(slide_), Joined({Silence(1), one.expected})));
    // 3.1 s on the timeline are 2.1 s into the item, and the mix from there must equal that part
    // of the full one.
    EXPECT_TRUE(Same(Mix(slide_, 3100 * ms), one.expected.Slice(2.1, 3)));
  }
}

TEST_F(Mixer, AddsItemsByTheirVolumeAndLimitsTheSum) {
  const struct {
    int16_t first;
    int16_t second;
    double factor;
    // The sum is held at 32,500 on either side, a little inside the 16-bit range. Even a factor of
    // 1e308 must end there and not overflow.
    int16_t sum;
  } cases[] = {{1000, 300, 1, 1300},     {1000, 300, 0.5, 1150},      {1000, 300, 0, 1000},
               {32767, 32767, 1, 32500}, {-32768, -32768, 1, -32500}, {1000, 300, 1e308, 32500}};
  for (const auto& one : cases) {
    SlideCtx slide;
    AddSound(slide, Level(one.first), {0, 55 * ms});
    // An end of 0 leaves the second item open, so it runs until the first one ends at 55 ms, in
    // the middle of a block.
    apiSetAudioMediaVolFactor(slide, AddSound(slide, Level(one.second), {0, 0}), one.factor);
    EXPECT_THAT(Mix(slide).samples, testing::Each(one.sum));
  }
}

TEST_F(Mixer, FadesInStraightLinesAndAnOpenItemEndsWithTheTimeline) {
  AudioMedia* item = AddSound(slide_, Level(20000), {105 * ms, 0});
  // This silent item sets the end of the timeline at 905 ms, which is where the open item ends and
  // its fade-out must reach zero.
  AddSound(slide_, Level(0), {0, 905 * ms});
  apiSetAudioMediaFadeTime(slide_, item, 200 * ms, 400 * ms);
  const Sound sound = Mix(slide_);
  for (size_t i = 0; i < sound.samples.size(); ++i) {
    const double time = static_cast<double>(i / 2) / sound.rate;
    // The smaller of the two lines counts: at 0.205 s the gain is 0.1 / 0.2 = 0.5, and at 0.805 s
    // it is 0.1 / 0.4 = 0.25.
    const double gain = std::clamp(std::min((time - 0.105) / 0.2, (0.905 - time) / 0.4), 0.0, 1.0);
    ASSERT_NEAR(sound.samples[i], 20000 * gain, 3) << time;
  }
}

TEST_F(Mixer, FollowsEditsFromItsNextBlockOn) {
  AudioMedia* item = AddSound(slide_, path_, {0, kSecond});
  AudioMixer mixer(slide_);
  const auto next = [&] {
    EXPECT_EQ(mixer.MixBlock(), kOk);
    return Sound{2, 44100, {mixer.block().begin(), mixer.block().end()}};
  };
  EXPECT_TRUE(Same(next(), noise_.Slice(0, 0.01)));
  apiSetAudioMediaCutTime(slide_, item, {kSecond, 0});
  // The second block starts at 10 ms, so a cut from 1 s on gives 1.01 s of the file.
  EXPECT_TRUE(Same(next(), noise_.Slice(1.01, 1.02)));
  apiSetAudioMediaTimeline(slide_, item, {-500 * ms, kSecond});
  // The third block starts at 20 ms. The item now began half a second before zero, so it is 0.52 s
  // in, and the cut adds another second.
  EXPECT_TRUE(Same(next(), noise_.Slice(1.52, 1.53)));

  AudioMedia* level = AddSound(slide_, Level(4410), {0, kSecond});
  apiClearAudioMedia(slide_, item);
  EXPECT_THAT(next().samples, testing::Each(4410));
  apiSetAudioMediaVolFactor(slide_, level, 0);
  // The volume falls from 4410 to 0 over the 441 frames of a block, 10 a frame, which leaves 3410
  // at frame 100. A sudden step would be heard as a click.
  EXPECT_EQ(next().samples[2 * 100], 3410) << "the change is spread over one block";
  EXPECT_THAT(next().samples, testing::Each(0));
}

TEST_F(Mixer, RefusesBadItemsAndValues) {
  const TempDir folder;
  const auto add = [&](const std::string& path, TimeRange timeline) {
    return apiAddAudioMedia2(slide_, path, timeline).result;
  };
  EXPECT_TRUE(FailsWith(add("a.b", {}), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(add(path_, {kSecond, kSecond}), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(add(WriteFile(folder / "a.wav", "text"), {}), ErrorKind::MediaNotOpened));

  AudioMedia* item = AddSound(slide_, path_, {0, kSecond});
  const AudioMedia before = *item;
  // This item does not belong to the slide and must be refused, although the pointer is valid.
  AudioMedia stranger;
  for (const int result :
       {apiSetAudioMediaEffect(slide_, &stranger, 1), apiClearAudioMedia(slide_, nullptr),
        apiSetAudioMediaCutTime(slide_, item, {5, 5}), apiSetAudioMediaVolFactor(slide_, item, NAN),
        apiSetAudioMediaFadeTime(slide_, item, INT64_MAX, 0)}) {
    EXPECT_TRUE(FailsWith(result, ErrorKind::BadArgument));
  }
  // A speed of 0 is accepted but leaves the item as it was. The comparison after it also covers
  // the refused calls above.
  EXPECT_EQ(apiSetAudioMediaPlaySpeed(slide_, item, 0), kOk);
  EXPECT_TRUE(*item == before);

  // A cut that starts behind the end of the file comes to light when the mixer opens it, so the
  // error comes from MixBlock.
  apiSetAudioMediaCutTime(slide_, item, {3 * kSecond, 0});
  EXPECT_TRUE(FailsWith(AudioMixer(slide_).MixBlock(), ErrorKind::BadArgument));
}

class AudioThread : public Mixer {
 protected:
  // The encoder needs its path and both formats before apiEncoderEncode, and the file must be
  // closed before it is decoded. An error in the mix does not come back from the dispatch; it is
  // left in slide_.run_error.
  Sound Export() {
    const auto encoder = apiEncoderCreate();
    apiEncoderSetOutputPath(*encoder, folder_ / "out.wav");
    apiEncoderSetAudioInput(*encoder, slide_.audio_format);
    apiEncoderSetAudioOutput(*encoder, slide_.audio_format);
    EXPECT_EQ(apiEncoderEncode(*encoder), kOk);
    ThreadDispatchAudio(slide_, *encoder, /*report_progress=*/true);
    EXPECT_EQ(apiEncoderClose(*encoder), kOk);
    return DecodeSound(folder_ / "out.wav");
  }

  const TempDir folder_;
};

TEST_F(AudioThread, WritesTheWholeTimeline) {
  AddSound(slide_, path_, {500 * ms, 1'234'567});
  EXPECT_TRUE(Same(Export(), Mix(slide_)));
  // Progress counts in thousandths, so this is the end.
  EXPECT_EQ(slide_.export_state.progress, 1000);
  EXPECT_EQ(slide_.run_error, 0);
}

TEST_F(AudioThread, EndsTheRunWhenTheTimeOfAVanishedFileComes) {
  // A copy is removed, so path_ stays as it is.
  const std::string copy = WriteFile(folder_ / "copy.wav", ReadFile(path_));
  AddSound(slide_, copy, {kSecond, 2 * kSecond});
  std::filesystem::remove(copy);
  // The file is first needed at 1 s. The silence before it must be written, and the encoder must
  // still close to a readable file.
  EXPECT_EQ(Export().Seconds(), 1);
  EXPECT_TRUE(FailsWith(slide_.run_error, ErrorKind::MediaNotOpened));
  EXPECT_EQ(FailedMediaPath(slide_), copy);
}

}  // namespace
}  // namespace tavrel::test
