/*
 * Runs sounds through SoxEffect and compares what comes out with what went in. Through is the
 * common path: it widens the samples to 32 bits, feeds them in one block and drains the output
 * until none is left. An effect may be set before startProcess or changed while the processor
 * runs, but blocks are taken only between startProcess and stopProcess. Where no effect applies,
 * the output must equal the input sample for sample.
 */
#include "audiofilter/sox_effect.h"

#include <gmock/gmock.h>

#include <future>
#include <numeric>

#include "support/comma_locale.h"
#include "support/sound.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

constexpr int kRate = 48000;
// Moves a 16-bit sample to the top of 32 bits. Dividing by it restores an unchanged sample
// exactly.
constexpr int kScale = 1 << 16;

/// Feeds the sound and half a second of silence, and returns as much as it fed of the sound.
Sound Through(SoxEffect& sox, Sound sound) {
  // The silence pushes out what an effect holds back, and the final resize cuts the result to the
  // length that was fed.
  const size_t length = sound.samples.size();
  sound.samples.resize(length + sound.rate / 2 * sound.channels);
  std::vector<int32_t> wide;
  for (const int16_t sample : sound.samples) wide.push_back(sample * kScale);
  EXPECT_TRUE(sox.fillBuffer(wide));
  sound.samples.clear();
  // The buffer that was fed is reused for the output, so the processor must have taken its own
  // copy by now.
  while (sox.AwaitOutput()) {
    for (const int32_t sample : std::span(wide).first(sox.getBuff(wide))) {
      sound.samples.push_back(static_cast<int16_t>(sample / kScale));
    }
  }
  sound.samples.resize(std::min(length, sound.samples.size()));
  return sound;
}

// The result of setEffect is left unchecked, so that presets which do not exist can be tried as
// well.
Sound WithEffect(SoxType type, int index, const Sound& sound) {
  SoxEffect sox(sound.rate, sound.channels);
  sox.setEffect(type, index);
  sox.startProcess();
  return Through(sox, sound);
}

// The click is padded to 0.7 s, which leaves room for a third echo at 0.6 s.
Sound Click() {
  Sound click = Tones({1000}, 0.002, 0.9, kRate);
  click.samples.resize(kRate * 7 / 10);
  return click;
}

TEST(SoxEffect, ChangesNothingWithoutAnEffectThatSoxTakes) {
  const Sound sound = Tones({300, 500, 700}, 0.3, 0.5, kRate);
  testing::internal::CaptureStderr();
  // Several of these lie just outside the presets that PresetsKeepTheRateAndTheChannels uses, such
  // as Reverb 10 after 9.
  for (const auto& [type, index] : {std::pair{SoxType::None, 0},
                                    {SoxType::Echo, 3},
                                    {SoxType::Chorus, -1},
                                    {SoxType::Reverb, 10},
                                    {SoxType::Reverb, kCustomReverbIndex},
                                    {SoxType::Pitch, 0},
                                    {SoxType::Pitch, 6},
                                    {SoxType::Compand, 5},
                                    {SoxType::Custom, 0}}) {
    EXPECT_TRUE(WithEffect(type, index, sound).samples == sound.samples) << int(type) << index;
  }
  // Both are accepted as settings and fail only when the chain is built: SoX knows tempo but needs
  // a number for it, and it has no effect of the other name. The sound must then pass unchanged,
  // without the reverb that was set before and without a message.
  for (const char* name : {"tempo", "no-such-effect"}) {
    SoxEffect sox(kRate, sound.channels);
    sox.setReverbEffect({50, 50, 50, 0, 0, 0});
    ASSERT_TRUE(sox.setCustomEffect(name, "fast|please"));
    sox.startProcess();
    EXPECT_TRUE(Through(sox, sound).samples == sound.samples) << name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SoxEffect, EveryRequestRebuildsTheChainAlsoUnderADecimalComma) {
  const CommaLocale locale;
  SoxEffect sox(kRate, 1);
  sox.startProcess();
  // Preset 1 comes back at the end to show that nothing of the others remains.
  for (const auto& [index, delay] : {std::pair{1, 0.15}, {0, 0.08}, {2, 0.2}, {1, 0.15}}) {
    ASSERT_TRUE(sox.setEffect(SoxType::Echo, index));
    // A refused type must leave the echo that was just set in place.
    EXPECT_FALSE(sox.setEffect(SoxType{7}, 0));
    sox.apiSoxClearBuffer();
    EXPECT_THAT(Through(sox, Click()).Onsets(0.005),
                Pointwise(DoubleNear(0.001), {0.0, delay, 2 * delay, 3 * delay}));
  }
}

TEST(SoxEffect, PresetsKeepTheRateAndTheChannels) {
  const Sound tone = Tones({1000}, 0.5, 0.2, kRate);
  // One step is half a semitone: -2 gives 1000 * 2^(-1/12) = 943.9 Hz and 5 gives 1000 *
  // 2^(2.5/12) = 1155.4 Hz.
  EXPECT_NEAR(WithEffect(SoxType::Pitch, -2, tone).Slice(0.1, 0.45).Pitch(), 943.9, 5);
  EXPECT_NEAR(WithEffect(SoxType::Pitch, 5, tone).Slice(0.1, 0.45).Pitch(), 1155.4, 5);

  for (const auto& [type, last] :
       {std::pair{SoxType::Chorus, 2}, {SoxType::Reverb, 9}, {SoxType::Compand, 4}}) {
    for (int index = type == SoxType::Compand ? 1 : 0; index <= last; ++index) {
      const Sound changed = WithEffect(type, index, tone);
      EXPECT_TRUE(changed.samples != tone.samples) << int(type) << index;
      EXPECT_NEAR(changed.Slice(0.1, 0.5).Pitch(), 1000, 100) << int(type) << index;
    }
  }
}

TEST(SoxEffect, TakesABlockWholeOrNotAtAllAndLosesNothingWhenItsOutputIsFull) {
  constexpr int kTinyRate = 250;  // For rings of 1,000 and 10,000 samples.
  SoxEffect sox(kTinyRate, 1);
  std::vector<int32_t> block(700);
  EXPECT_FALSE(sox.fillBuffer(block));
  sox.startProcess();
  // One sample more than the input ring holds could never fit, so it is refused instead of being
  // taken in part.
  EXPECT_FALSE(sox.fillBuffer(std::vector<int32_t>(1001)));
  EXPECT_FALSE(sox.AwaitOutput());

  // The sixteenth block stays in the input ring until output is taken.
  constexpr int kBlocks = 16;
  for (int i = 0; i < kBlocks; ++i) {
    // The samples count on from block to block, the second starting at 700, so a lost, repeated or
    // swapped sample shows at once. The 16 blocks make 11,200 samples, more than the output ring
    // holds.
    std::iota(block.begin(), block.end(), i * std::ssize(block));
    while (!sox.fillBuffer(block)) std::this_thread::yield();
  }
  int32_t expected = 0;
  while (sox.AwaitOutput()) {
    for (const int32_t sample : std::span(block).first(sox.getBuff(block))) {
      ASSERT_EQ(sample, expected++);
    }
  }
  EXPECT_EQ(expected, kBlocks * std::ssize(block));
  sox.stopProcess();
  EXPECT_FALSE(sox.fillBuffer(block));
}

TEST(SoxEffect, ProcessorsComeAndGoSideBySideWithoutDisturbingEachOther) {
  const Sound tone = Tones({440, 660}, 0.2, 0.3, kRate);
  // The futures of std::async wait for their threads when they are destroyed. They are declared
  // after the tone, so they go first and the tone outlives the threads that refer to it.
  std::vector<std::future<void>> threads;
  for (const SoxType type :
       {SoxType::Pitch, SoxType::Pitch, SoxType::Compand, SoxType::Compand, SoxType::Reverb}) {
    threads.push_back(std::async(std::launch::async, [&tone, type] {
      const Sound first = WithEffect(type, 2, tone);
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(WithEffect(type, 2, tone).samples == first.samples);
    }));
  }
}

}  // namespace
}  // namespace tavrel::test
