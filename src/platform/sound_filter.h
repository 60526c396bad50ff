#pragma once

#include <cstdint>
#include <span>

#include "platform/owner.h"

// A filter for voices: tempo, pitch and rate, echo and reverberation, and the TavrelVoice presets.
// Set it up, format first, before the first samples are pushed. Its output may come later than its
// input, but is not shifted against it.

namespace tavrel {

/// Factors; `rate` changes tempo and pitch together. A factor of 0 or less counts as 1.
struct SoundTouchParams {
  double tempo = 1;
  double pitch = 1;
  double rate = 1;
  bool operator==(const SoundTouchParams&) const = default;
};

struct EchoParams {
  float strength = 0;  ///< Each repeat against the one before, below 1; 0 or less for no echo.
  float delay = 0;     ///< In seconds.
  bool operator==(const EchoParams&) const = default;
};

struct ReverbParams {
  float strength = 0;  ///< Its share of the output, below 1; 0 or less for none.
  float decay = 0;     ///< The seconds in which it falls by 60 dB.
  bool operator==(const ReverbParams&) const = default;
};

struct SoundFilter;

void apiSoundFilterClose(SoundFilter* filter);
using SoundFilterPtr = Owner<SoundFilter, apiSoundFilterClose>;
SoundFilterPtr apiSoundFilterCreate();

// A value out of range is a bad argument.
int apiSoundFilterSetAttr(SoundFilter& filter, int channels, int sample_rate);
int apiSoundFilterSetEchoAndReverb(SoundFilter& filter, EchoParams echo, ReverbParams reverb);
int apiLiveSetAudioFilterType(SoundFilter& filter, int voice);

void apiSoundFilterSetSoundTouch(SoundFilter& filter, SoundTouchParams params);

/// Takes whole frames of interleaved samples.
void apiSoundFilterPushBuff(SoundFilter& filter, std::span<const int16_t> samples);

/// Returns the number of sample frames that it delivered.
int apiSoundFilterGetBuff(SoundFilter& filter, std::span<int16_t> samples);

}  // namespace tavrel
