#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name is ALSA's.
using snd_pcm_t = struct _snd_pcm;

namespace tavrel {

/// The device that the user's sound set-up routes to.
inline constexpr char kDefaultSoundDevice[] = "default";

/// The names of the other devices that play sound.
std::vector<std::string> ListSoundDevices();

/// An ALSA device that plays interleaved 16-bit sound. It starts with the first sample that it is
/// given, and again after it has run dry. ALSA's messages go to the kernel log.
class SoundDevice {
 public:
  ~SoundDevice() { Close(); }

  /// 0, or a negative errno value.
  int Open(const std::string& name, int channels, int sample_rate);

  /// Queues whole sample frames, and blocks while the queue is full. False when the device is not
  /// open or no longer plays.
  bool Write(std::span<const int16_t> samples);

  /// Returns when all that was queued has been played.
  void Drain();

  /// Empties the queue, and ends a Write that is waiting. Any thread may call it on an open device.
  void Drop();

 private:
  void Close();

  std::atomic<int> drops_waiting_ = 0;
  std::mutex mutex_;  ///< Guards the state of `pcm_`.
  snd_pcm_t* pcm_ = nullptr;
  int channels_ = 0;
};

const char* SoundDeviceErrorText(int error);

}  // namespace tavrel
