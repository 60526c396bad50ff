/*
 * Plays generated sounds through the whole mixer with a speed, a voice, effect parameters or noise
 * suppression set, and measures pitch, level and onsets in the result. Played is the usual way in:
 * it writes the sound to a file, puts one item with the settings on a timeline of the same format
 * and mixes that. The expected times are times on the timeline, so a delay inside an effect counts
 * as an error. Tones that differ by channel reveal channels that were mixed or swapped.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "../mix_support.h"
#include "support/comma_locale.h"
#include "tavrel/sound_effects.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

/// The sound, played for `seconds` by an item with the given settings.
Sound Played(const Sound& sound, double seconds, AudioMedia settings, int64_t from_us = 0) {
  // The slide takes the format of the sound, so no conversion blurs the comparison.
  SlideCtx slide;
  slide.audio_format = {sound.channels, sound.rate};
  settings.path = SoundFixture(sound);
  settings.timeline = {0, std::llround(seconds * kSecond)};
  // The assignment replaces the whole item, so the path and the timeline must be in the settings
  // before it. It also passes by the setters, and values reach the mixer as they were given.
  AudioMedia* item = AddSound(slide, settings.path, settings.timeline);
  *item = settings;
  return Mix(slide, from_us);
}

/// A mono beep at each of the times.
Sound Beeps(const std::vector<double>& times, double length, double seconds, int rate = 44100) {
  // Silence of the full length, into which the beeps are copied. The last beep must end within it,
  // since the copy does not extend the sound.
  Sound sound = Tones({0}, seconds, 0, rate);
  const Sound beep = Tones({1000}, length, 0.5, rate);
  for (const double time : times) {
    std::ranges::copy(beep.samples, sound.samples.begin() + std::lround(time * rate));
  }
  return sound;
}

// The difference of two 16-bit samples can reach 65,535. It is halved to fit and the result is
// doubled again.
double Difference(const Sound& a, const Sound& b) {
  Sound difference = a;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    difference.samples[i] = static_cast<int16_t>((a.samples[i] - b.samples.at(i)) / 2);
  }
  return 2 * difference.Rms();
}

TEST(AudioSpeed, KeepsPitchAndLevelFromFirstSampleToLastAlsoUnderADecimalComma) {
  const CommaLocale locale;
  const Sound tones = Tones({440, 880}, 1);
  testing::internal::CaptureStderr();
  for (const double speed : {0.5, 1.5, 2.0}) {
    SCOPED_TRACE(speed);
    // At speed 0.5 the second of sound lasts 2 s. The extra 0.3 s of timeline shows that it really
    // ends there.
    const double length = 1 / speed;
    const Sound sound = Played(tones, length + 0.3, {.speed = speed});
    EXPECT_NEAR(sound.Slice(0, 0.4).Pitch(0), 440, 5);
    EXPECT_NEAR(sound.Slice(0, 0.4).Pitch(1), 880, 5);
    // Three milliseconds hold more than one period of 440 Hz, so the full level must be there from
    // the start and not fade in.
    EXPECT_NEAR(sound.Slice(0, 0.003).Peak(), 0.5, 0.02);
    EXPECT_NEAR(sound.Slice(length - 0.08, length - 0.05).Peak(), 0.5, 0.02);
    EXPECT_EQ(sound.Slice(length + 0.06, length + 0.3).Peak(), 0);
    // A second run must give the same samples.
    EXPECT_TRUE(Played(tones, length + 0.3, {.speed = speed}).samples == sound.samples);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AudioSpeed, KeepsEveryBeepWithinTwoFramesOverAMinuteAndAfterASeek) {
  constexpr int kRate = 8000;
  for (const double speed : {0.25, 0.4, 0.5, 0.7777, 2.0}) {
    SCOPED_TRACE(speed);
    std::vector<double> in_file;
    std::vector<double> expected;
    // The beeps are placed in the file so that they land on the wanted times when played: at speed
    // 2 the one for 0.5 s stands at 1 s. A small error in speed adds up over the minute and shows
    // in the last beeps.
    for (double time = 0.5; time < 60; time += 1.013) {
      expected.push_back(time);
      in_file.push_back(time * speed);
    }
    const Sound beeps = Beeps(in_file, 0.1, 61 * speed, kRate);
    EXPECT_THAT(Played(beeps, 61, {.speed = speed}).Onsets(),
                Pointwise(DoubleNear(2.0 / 30), expected));
    // After a seek to 59 s one beep is left, the one at 59.254 s, and it must be heard after 0.254
    // s.
    EXPECT_THAT(Played(beeps, 61, {.speed = speed}, 59 * kSecond).Onsets(),
                Pointwise(DoubleNear(2.0 / 30), {expected.back() - 59}));
  }
}

TEST(AudioSpeed, WorksForSixChannelsAndIsClampedToWhatSoxTakes) {
  const std::string path = SoundFixture(Tones({200, 300, 400, 500, 600, 700}, 1, 0.5, 8000));
  // The setter stores the nearest speed in range, and the pitch of the six channels must hold even
  // at those limits.
  for (const auto& [asked, used] : {std::pair{0.001, 0.1}, {1e9, 100.0}}) {
    SlideCtx slide;
    slide.audio_format = {6, 8000};
    AudioMedia* item = AddSound(slide, path, {0, 300 * kMillisecond}, {0, kSecond});
    apiSetAudioMediaPlaySpeed(slide, item, asked);
    EXPECT_EQ(item->speed, used);
    const Sound sound = Mix(slide);
    for (int channel = 0; channel < 6; ++channel) {
      EXPECT_NEAR(sound.Pitch(channel), 200 + 100 * channel, 15) << asked;
    }
  }
}

TEST(AudioEffect, TheFifteenVoicesAreAudibleDifferentAndOnTime) {
  Sound voice = Tones({0}, 1);
  for (const double hertz : {170.0, 510.0, 1190.0, 4930.0}) {
    // Four partials of 0.12 stay below half of full scale when added, so the sum cannot overflow.
    // They start at frame 4410, which is 0.1 s.
    const Sound partial = Tones({hertz}, 0.7, 0.12);
    for (size_t i = 0; i < partial.Frames(); ++i) voice.samples[4410 + i] += partial.samples[i];
  }
  std::vector<Sound> heard = {voice};
  for (int effect = TAVREL_VOICE_DEEP; effect <= TAVREL_VOICE_HALL; ++effect) {
    SCOPED_TRACE(effect);
    const Sound sound = Played(voice, 1, {.effect = effect});
    EXPECT_NEAR(sound.Onsets(0.03).at(0), 0.1, 0.03);
    EXPECT_GT(sound.Slice(0.7, 0.77).Rms(), 0.03);
    EXPECT_NEAR(20 * std::log10(sound.Rms() / voice.Rms()), 0, 8) << "decibels";
    // Each voice is compared with the plain sound and with the voices before it, so two numbers
    // that lead to the same effect would fail.
    for (const Sound& other : heard) EXPECT_GT(Difference(sound, other), voice.Rms() / 4);
    heard.push_back(sound);
  }
}

TEST(AudioEffect, VoicesShiftAndEchoAsTheHeaderSaysAlsoAtAnotherSpeed) {
  const Sound tone = Tones({500, 1000}, 1);
  // An octave up doubles both tones, and the speed must not add to the shift.
  const Sound octave = Played(tone, 0.5, {.speed = 1.5, .effect = TAVREL_VOICE_CHIPMUNK});
  EXPECT_NEAR(octave.Pitch(0), 1000, 10);
  EXPECT_NEAR(octave.Pitch(1), 2000, 10);
  // Four semitones down: 500 * 2^(-4/12) = 396.9 Hz.
  EXPECT_NEAR(Played(tone, 0.5, {.effect = TAVREL_VOICE_DEEP}).Pitch(), 396.9, 5);
  // The file lasts 0.05 s, so the echoes have to go on long after it has run out.
  EXPECT_THAT(Played(Beeps({0}, 0.01, 0.05), 0.7, {.effect = TAVREL_VOICE_ECHO}).Onsets(0.01),
              Pointwise(DoubleNear(0.001), {0.0, 0.2, 0.4, 0.6}));
}

TEST(AudioEffect, NumbersWithoutParametersChangeNothing) {
  const Sound noise = Noise(0.2);
  for (const int effect : {-1, kEffectSoundFilter, kEffectSox, kEffectSoundFilterAndSox, 19}) {
    EXPECT_TRUE(Played(noise, 0.2, {.effect = effect}).samples == noise.samples) << effect;
  }
}

TEST(AudioEffect, TheNumberChoosesWhoseParametersApply) {
  // Both sets of parameters are always given, and their delays tell which one was used: 0.11 s for
  // the sound filter and 0.08 s for SoX. The sound stops at 0.14 s, before the second SoX echo at
  // 0.16 s and the echo of an echo at 0.19 s.
  const auto echoes = [](int effect) {
    return Played(Beeps({0}, 0.005, 0.05), 0.14,
                  {.effect = effect,
                   .sound_filter = {.touch = {0, 0, 0}, .echo = {0.5F, 0.11F}},
                   .sox = {.preset = SoxType::Echo}})
        .Onsets(0.02);
  };
  EXPECT_THAT(echoes(kEffectSoundFilter), Pointwise(DoubleNear(0.001), {0.0, 0.11}));
  EXPECT_THAT(echoes(kEffectSox), Pointwise(DoubleNear(0.001), {0.0, 0.08}));
  EXPECT_THAT(echoes(kEffectSoundFilterAndSox), Pointwise(DoubleNear(0.001), {0.0, 0.08, 0.11}));
}

// Above what the suppressor once kept.
constexpr double kOvertone = 17'500;

double ToneOf(int channel) { return 500 + 250 * channel; }

/// Noise, and from 2.7 s on a tone of its own on each channel with an overtone above 16 kHz.
Sound NoisyVoices(int channels, int rate) {
  // The tone and its overtone reach 0.7 of full scale together, which leaves room for the noise in
  // 16 bits.
  Sound noisy = Noise(3, 0.03, channels, rate);
  const size_t start = std::lround(2.7 * rate);
  for (int channel = 0; channel < channels; ++channel) {
    const Sound tone = Tones({ToneOf(channel)}, 0.3, 0.5, rate);
    const Sound overtone = Tones({kOvertone}, 0.3, 0.2, rate);
    for (size_t frame = 0; frame < tone.Frames(); ++frame) {
      int16_t& sample = noisy.samples[(start + frame) * channels + channel];
      sample = static_cast<int16_t>(sample + tone.samples[frame] + overtone.samples[frame]);
    }
  }
  return noisy;
}

TEST(NoiseSuppression, EachLevelLeavesLessNoiseAndKeepsEachChannelsToneInItsPlace) {
  for (const auto& [channels, rate] : {std::pair{1, 44'100}, {2, 48'000}, {6, 44'100}}) {
    SCOPED_TRACE(testing::Message() << channels << " channels at " << rate);
    const Sound noisy = NoisyVoices(channels, rate);
    std::vector<double> noise(channels);
    for (int channel = 0; channel < channels; ++channel) {
      // This window lies late in the noise but ends before the tones begin at 2.7 s.
      noise[channel] = noisy.Slice(2.2, 2.6).Rms(channel);
    }
    // The four levels are compared on mono alone; the other formats run the first one.
    for (int level = 1; level <= (channels == 1 ? 4 : 1); ++level) {
      SCOPED_TRACE(level);
      const Sound sound = Played(noisy, 3, {.ns_level = level});
      for (int channel = 0; channel < channels; ++channel) {
        SCOPED_TRACE(channel);
        const double left = sound.Slice(2.2, 2.6).Rms(channel);
        EXPECT_LT(left, 0.9 * noise[channel]);
        // The bar moves with each level: the next one must leave less than 0.9 of what this one
        // left.
        noise[channel] = left;
        const Sound voice = sound.Slice(2.72, 3);
        EXPECT_NEAR(voice.ToneLevel(ToneOf(channel), channel), 0.5, 0.05);
        // The suppressor lowers the high band as far as it hears noise there, but keeps it.
        EXPECT_GT(voice.ToneLevel(kOvertone, channel), 0.2 / 4);
        // The tones of the other channels must not leak into this one.
        for (int other = 0; other < channels; ++other) {
          if (other != channel) {
            EXPECT_LT(voice.ToneLevel(ToneOf(other), channel), 0.02) << other;
          }
        }
        // The voice must start in its place to the millisecond, so the delay of the suppressor has
        // to be made up for.
        EXPECT_NEAR(sound.Onsets(0.2, channel).at(0), 2.7, 0.001);
        // The last 2 ms are one period of the lowest tone. They are silent if the end of the sound
        // stays behind in the suppressor.
        EXPECT_GT(sound.Slice(2.998, 3).Peak(channel), 0.4);
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
