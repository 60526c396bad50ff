/*
 * Opens a sound device and feeds it interleaved 16-bit samples, scaled first when the volume asks
 * for it. The context holds the device, the volume and a scratch buffer that apiWriteAudioDevice
 * refills for each scaled write. Flush and reset go straight to the device.
 */
#include "waveout/wave_out.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr int kBitsPerSample = 16;

// Any sample that is not 0 reaches full scale at this volume.
constexpr float kMaxVolume = -float{INT16_MIN};

bool OpenNumberedDevice(SoundDevice& device, const std::vector<std::string>& names, int channels,
                        int sample_rate) {
  for (size_t number = 0; number < names.size(); ++number) {
    LogKernel("apiOpenAudioDecive device:%zu szPname:%s", number, names[number].c_str());
    if (device.Open(names[number], channels, sample_rate) < 0) continue;
    LogKernel("apiOpenAudioDecive open suc! device:%zu channels:%d samples:%d", number, channels,
              sample_rate);
    return true;
  }
  return false;
}

}  // namespace

int apiOpenAudioDecive(WaveOutCtx& wave, int channels, int sample_rate) {
  if (channels <= 0 || sample_rate <= 0) {
    LogKernel("apiOpenAudioDecive invalid params! Frequency:%d  BitsPerSample:%d Channel:%d",
              sample_rate, kBitsPerSample, channels);
    return kWaveOutBadFormat;
  }

  const int error = wave.device.Open(kDefaultSoundDevice, channels, sample_rate);
  if (error == 0) {
    LogKernel("apiOpenAudioDecive open suc! channels:%d samples:%d", channels, sample_rate);
    return kOk;
  }
  const std::vector<std::string> names = ListSoundDevices();
  LogKernel("%s", SoundDeviceErrorText(error));
  LogKernel("apiOpenAudioDecive unable to open WAVE_MAPPER device. hr:%d nWaveOutDevs:%zu", error,
            names.size());
  if (OpenNumberedDevice(wave.device, names, channels, sample_rate)) return kOk;
  LogKernel("apiOpenAudioDecive unable to open WAVE_MAPPER device. hr:%d", error);
  return kWaveOutNoDevice;
}

int apiWriteAudioDevice(WaveOutCtx& wave, std::span<const int16_t> samples) {
  // The volume is read once, so a write keeps one volume even if another thread sets it meanwhile.
  // The cap keeps an infinite volume finite; otherwise a sample of 0 would become NaN.
  if (const float volume = std::min(wave.volume.load(), kMaxVolume); volume >= 0 && volume != 1) {
    wave.scaled.resize(samples.size());
    // Clamping comes before the cast because a float outside the range of int16_t has no defined
    // conversion: 20000 at volume 2 gives 40000 and is written as 32767.
    std::ranges::transform(samples, wave.scaled.begin(), [volume](float sample) {
      return static_cast<int16_t>(std::clamp<float>(sample * volume, INT16_MIN, INT16_MAX));
    });
    // From here on samples points into wave.scaled, which must not be resized before Write
    // returns.
    samples = wave.scaled;
  }
  return wave.device.Write(samples) ? kOk : kWaveOutNoDevice;
}

void apiFlushAudioDevice(WaveOutCtx& wave) { wave.device.Drain(); }

void apiResetAudioDevice(WaveOutCtx& wave) { wave.device.Drop(); }

}  // namespace tavrel
