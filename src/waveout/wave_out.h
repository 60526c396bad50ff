#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound_device.h"

namespace tavrel {

// The device keeps two results of its own, which carry no ErrorKind.
inline constexpr int kWaveOutBadFormat = -166;
inline constexpr int kWaveOutNoDevice = -254;

/// The device that plays a preview's sound. One thread writes; any thread may set
/// the volume or reset it. Destroying it waits until what was written has been played.
struct WaveOutCtx {
  std::atomic<float> volume = 1;  ///< A negative volume counts as 1.

  SoundDevice device;
  std::vector<int16_t> scaled;
};

/// Opens the default device, or else the first other one that takes the format.
int apiOpenAudioDecive(WaveOutCtx& wave, int channels, int sample_rate);

/// Plays whole frames of interleaved samples, and blocks while the device's queue is full. Returns
/// kOk, or kWaveOutNoDevice when the device is not open or has gone away.
int apiWriteAudioDevice(WaveOutCtx& wave, std::span<const int16_t> samples);

/// Returns when all that was written has been played.
void apiFlushAudioDevice(WaveOutCtx& wave);

/// Drops what has not been played yet, the rest of a write that is waiting too.
void apiResetAudioDevice(WaveOutCtx& wave);

}  // namespace tavrel
