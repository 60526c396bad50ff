/*
 * Changes sound in two stages that meet in one buffer of waiting samples. Pushing turns 16-bit
 * samples into floats and, if tempo, pitch or rate is changed, sends them through SoundTouch;
 * fetching runs each waiting sample through its channel's chain of shapers and turns it back.
 * Setting the format starts the filter afresh, so it comes before the effects, which are built for
 * its sample rate and channel count.
 */
#include "platform/sound_filter.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/error.h"
#include "platform/sound_shaping.h"
#include "tavrel/sound_effects.h"

namespace tavrel {
namespace {

constexpr float kFullScale = 32768;
constexpr int kMaxSampleRate = 192'000;  // SoundTouch's limit.
constexpr double kMaxFactor = 10;
constexpr double kNeutralWithin = 0.001;
constexpr float kMaxSeconds = 10;
constexpr double kSemitonesPerOctave = 12;

// Short pieces suit speech, and keep a sound close to its picture.
constexpr int kSequenceMs = 40;
// How far SoundTouch looks for the spot where two pieces join best.
constexpr int kSeekWindowMs = 15;
// How long neighbouring pieces are blended into each other.
constexpr int kOverlapMs = 8;

// What is done to the sound, in this order. A 0 leaves a step out.
struct Voice {
  double semitones = 0;
  double high_pass = 0;
  double low_pass = 0;
  float overdrive = 0;
  double modulation = 0;  // In hertz.
  float depth = 0;
  EchoParams echo;
  ReverbParams reverb;
};

// Indexed by the TAVREL_VOICE_ values. A value without a line here keeps a neutral Voice, which
// changes nothing. An index past the end would not compile, as the table is built at compile time.
constexpr auto kVoices = [] {
  std::array<Voice, TAVREL_VOICE_HALL + 1> voices{};
  voices[TAVREL_VOICE_DEEP] = {.semitones = -4};
  voices[TAVREL_VOICE_GIANT] = {.semitones = -9, .reverb = {0.25F, 1.2F}};
  voices[TAVREL_VOICE_HIGH] = {.semitones = 4};
  voices[TAVREL_VOICE_CHILD] = {.semitones = 7};
  voices[TAVREL_VOICE_CHIPMUNK] = {.semitones = 12};
  voices[TAVREL_VOICE_ROBOT] = {.modulation = 50, .depth = 1, .echo = {0.6F, 0.008F}};
  voices[TAVREL_VOICE_ALIEN] = {.semitones = 3, .modulation = 330, .depth = 0.8F};
  voices[TAVREL_VOICE_TELEPHONE] = {.high_pass = 300, .low_pass = 3400};
  voices[TAVREL_VOICE_MEGAPHONE] = {.high_pass = 700, .low_pass = 2500, .overdrive = 5};
  voices[TAVREL_VOICE_UNDERWATER] = {.low_pass = 500, .modulation = 3, .depth = 0.2F};
  voices[TAVREL_VOICE_TREMBLING] = {.modulation = 7, .depth = 0.4F};
  voices[TAVREL_VOICE_ECHO] = {.echo = {0.35F, 0.2F}};
  voices[TAVREL_VOICE_CANYON] = {.echo = {0.55F, 0.5F}};
  voices[TAVREL_VOICE_ROOM] = {.reverb = {0.3F, 0.5F}};
  voices[TAVREL_VOICE_HALL] = {.reverb = {0.55F, 2.5F}};
  return voices;
}();

// Written as `!(factor > 0)` so that NaN counts as 1 too. 1.0005 also becomes exactly 1, and 20
// becomes 10.
double UsableFactor(double factor) {
  if (!(factor > 0) || std::abs(factor - 1) <= kNeutralWithin) return 1;
  return std::clamp(factor, 1 / kMaxFactor, kMaxFactor);
}

// With no strength the effect is off and `seconds` does not matter. NaN fails every comparison and
// is refused.
bool IsUsable(float strength, float seconds) {
  return strength <= 0 || (strength < 1 && seconds > 0 && seconds <= kMaxSeconds);
}

std::vector<SampleShaper> ShapersOf(const Voice& voice, int channel, int rate) {
  std::vector<SampleShaper> shapers;
  // Two equal stages in a row double the cut in decibels: where one takes away 6 dB, both take
  // away 12.
  if (voice.high_pass > 0) shapers.insert(shapers.end(), 2, HighPass(voice.high_pass, rate));
  if (voice.low_pass > 0) shapers.insert(shapers.end(), 2, LowPass(voice.low_pass, rate));
  if (voice.overdrive > 0) shapers.push_back(Overdrive(voice.overdrive));
  if (voice.modulation > 0) shapers.push_back(Modulator(voice.modulation, voice.depth, rate));
  if (voice.echo.strength > 0) shapers.push_back(Echo(voice.echo, rate));
  if (voice.reverb.strength > 0) shapers.push_back(Reverb(voice.reverb, channel, rate));
  return shapers;
}

}  // namespace

struct SoundFilter {
  // Replaces every chain, so a preset and a separately set echo or reverberation do not add up:
  // the later call wins.
  void Shape(const Voice& voice) {
    for (int channel = 0; channel < std::ssize(shapers); ++channel) {
      shapers[channel] = ShapersOf(voice, channel, sample_rate);
    }
  }

  size_t channels() const { return shapers.size(); }

  int sample_rate = 0;
  std::unique_ptr<soundtouch::SoundTouch> touch;      // Null while tempo, pitch and rate are 1.
  std::vector<std::vector<SampleShaper>> shapers{1};  // For each channel.
  std::vector<float> waiting;                         // For the shapers.
};

SoundFilterPtr apiSoundFilterCreate() { return SoundFilterPtr(new SoundFilter); }

void apiSoundFilterClose(SoundFilter* filter) { delete filter; }

int apiSoundFilterSetAttr(SoundFilter& filter, int channels, int sample_rate) {
  if (channels < 1 || channels > SOUNDTOUCH_MAX_CHANNELS || sample_rate < 1 ||
      sample_rate > kMaxSampleRate) {
    return Fail(ErrorKind::BadArgument);
  }
  // Assigning a whole new object also drops SoundTouch, the shapers and the waiting samples.
  filter = {.sample_rate = sample_rate};
  filter.shapers.resize(channels);
  return kOk;
}

int apiSoundFilterSetEchoAndReverb(SoundFilter& filter, EchoParams echo, ReverbParams reverb) {
  if (!IsUsable(echo.strength, echo.delay) || !IsUsable(reverb.strength, reverb.decay)) {
    return Fail(ErrorKind::BadArgument);
  }
  // Clears the filters, overdrive and modulation of an earlier preset, but leaves its pitch, which
  // is SoundTouch's part.
  filter.Shape({.echo = echo, .reverb = reverb});
  return kOk;
}

int apiLiveSetAudioFilterType(SoundFilter& filter, int voice) {
  if (voice < 0 || voice >= std::ssize(kVoices)) return Fail(ErrorKind::BadArgument);
  const Voice& preset = kVoices[voice];
  // Twelve semitones give 2, and -4 give about 0.79. With 0 the factor is 1, which removes
  // SoundTouch, along with any tempo or rate set before.
  apiSoundFilterSetSoundTouch(filter, {.pitch = std::exp2(preset.semitones / kSemitonesPerOctave)});
  filter.Shape(preset);
  return kOk;
}

void apiSoundFilterSetSoundTouch(SoundFilter& filter, SoundTouchParams params) {
  params = {UsableFactor(params.tempo), UsableFactor(params.pitch), UsableFactor(params.rate)};
  filter.touch.reset();
  // An exact comparison will do, since UsableFactor returns exactly 1 for what is nearly neutral.
  if (params == SoundTouchParams{}) return;

  filter.touch = std::make_unique<soundtouch::SoundTouch>();
  soundtouch::SoundTouch& touch = *filter.touch;
  touch.setChannels(filter.channels());
  touch.setSampleRate(filter.sample_rate);
  touch.setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
  touch.setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
  touch.setSetting(SETTING_OVERLAP_MS, kOverlapMs);
  touch.setTempo(params.tempo);
  touch.setPitch(params.pitch);
  touch.setRate(params.rate);
}

void apiSoundFilterPushBuff(SoundFilter& filter, std::span<const int16_t> samples) {
  std::vector<float>& waiting = filter.waiting;
  // Samples before `held` have been through SoundTouch already, if it is in use, and must not go
  // in again.
  const size_t held = waiting.size();
  for (const float sample : samples) waiting.push_back(sample / kFullScale);
  if (!filter.touch) return;

  filter.touch->putSamples(waiting.data() + held, samples.size() / filter.channels());
  const unsigned frames = filter.touch->numSamples();
  // The new input's place is reused for the output, which may be shorter or longer. With 100
  // stereo samples held and 900 frames ready, the size becomes 100 + 1800 = 1900; with none ready,
  // it falls back to 100.
  waiting.resize(held + frames * filter.channels());
  filter.touch->receiveSamples(waiting.data() + held, frames);
}

int apiSoundFilterGetBuff(SoundFilter& filter, std::span<int16_t> samples) {
  // Only whole frames are delivered, so that `waiting` keeps starting with the first channel. Room
  // for 7 stereo samples gives 3 frames, or 6 samples.
  const size_t frames = std::min(samples.size(), filter.waiting.size()) / filter.channels();
  const size_t count = frames * filter.channels();
  for (size_t i = 0; i < count; ++i) {
    float sample = filter.waiting[i];
    // The shapers run here and not on pushing, so a new setting also affects samples that already
    // wait.
    for (SampleShaper& shape : filter.shapers[i % filter.channels()]) sample = shape(sample);
    // Effects can exceed full scale, and the cast needs a value that fits: 1.2 * 32768 is about
    // 39322 and becomes 32767.
    samples[i] = static_cast<int16_t>(
        std::clamp<float>(std::rint(sample * kFullScale), INT16_MIN, INT16_MAX));
  }
  filter.waiting.erase(filter.waiting.begin(), filter.waiting.begin() + std::ptrdiff_t(count));
  return static_cast<int>(frames);
}

}  // namespace tavrel
