#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace tavrel {

/// The preview's sound device. One thread writes; any thread may set the volume or reset it.
struct WaveOutCtx {
  ~WaveOutCtx();

  std::atomic<float> volume = 1;  ///< A negative volume leaves the samples as they are.
};

inline constexpr int kWaveOutBadFormat = -166;
inline constexpr int kWaveOutNoDevice = -254;

int apiOpenAudioDecive(WaveOutCtx& device, int channels, int sample_rate);

/// Takes interleaved 16-bit samples, and blocks while every block is queued on the device.
int apiWriteAudioDevice(WaveOutCtx& device, std::span<const int16_t> samples);

/// Plays the block that is only partly filled too, and returns when all has been played.
void apiFlushAudioDevice(WaveOutCtx& device);

/// Drops what has not been played yet.
void apiResetAudioDevice(WaveOutCtx& device);

}  // namespace tavrel
