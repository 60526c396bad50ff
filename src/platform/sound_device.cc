#include "platform/sound_device.h"

// The header leaves snd_lib_error_set_local outside its own linkage block.
extern "C" {
#include <alsa/asoundlib.h>
}

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/log.h"
#include "platform/owner.h"

namespace tavrel {
namespace {

// The queue only bounds how far a writer may run ahead: a sample is heard as soon as those before
// it have been. ALSA cuts it into four periods, so that two of them fit into the preview's lead.
constexpr unsigned kQueueMicroseconds = 160'000;
constexpr int kStalledAfterMs = 1000;
constexpr int kMaxRecoveries = 3;

// "null" opens on every machine and plays nothing. JACK's client library writes to standard error.
constexpr std::array<std::string_view, 3> kUnlistedDevices = {kDefaultSoundDevice, "null", "jack"};

[[gnu::format(printf, 5, 0)]] void LogAlsaMessage(const char* /*file*/, int /*line*/,
                                                  const char* function, int /*error*/,
                                                  const char* format, va_list arguments) {
  std::array<char, 512> text;
  vsnprintf(text.data(), text.size(), format, arguments);
  LogKernel("ALSA %s: %s", function, text.data());
}

// Redirects ALSA's messages on this thread alone, which leaves the host's own use of ALSA as it
// is.
class MessagesToLog {
 public:
  ~MessagesToLog() { snd_lib_error_set_local(previous_); }

 private:
  snd_local_error_handler_t previous_ = snd_lib_error_set_local(LogAlsaMessage);
};

std::string HintText(const void* hint, const char* key) {
  const Owner<char, free> text(snd_device_name_get_hint(hint, key));
  return text ? text.get() : "";
}

// Played samples are overwritten with silence, or a device that runs dry would repeat a few.
int StartAtOnce(snd_pcm_t* pcm) {
  snd_pcm_sw_params_t* params = nullptr;
  if (const int error = snd_pcm_sw_params_malloc(&params); error < 0) return error;
  const Owner<snd_pcm_sw_params_t, snd_pcm_sw_params_free> owner(params);
  if (const int error = snd_pcm_sw_params_current(pcm, params); error < 0) return error;

  snd_pcm_uframes_t boundary = 0;
  snd_pcm_sw_params_get_boundary(params, &boundary);
  snd_pcm_sw_params_set_start_threshold(pcm, params, 1);
  snd_pcm_sw_params_set_silence_threshold(pcm, params, 0);
  snd_pcm_sw_params_set_silence_size(pcm, params, boundary);
  return snd_pcm_sw_params(pcm, params);
}

}  // namespace

std::vector<std::string> ListSoundDevices() {
  const MessagesToLog quiet;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return {};
  const Owner<void*, snd_device_name_free_hint> owner(hints);

  std::vector<std::string> names;
  for (void** hint = hints; *hint; ++hint) {
    std::string name = HintText(*hint, "NAME");
    if (HintText(*hint, "IOID") != "Input" && std::ranges::count(kUnlistedDevices, name) == 0) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

int SoundDevice::Open(const std::string& name, int channels, int sample_rate) {
  Close();
  const MessagesToLog quiet;
  // Without blocking, so that a device which is busy or stuck cannot hang the caller.
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) return error;
  Owner<snd_pcm_t, snd_pcm_close> owner(pcm);

  error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                             sample_rate, /*soft_resample=*/1, kQueueMicroseconds);
  if (error >= 0) error = StartAtOnce(pcm);
  if (error < 0) return error;
  pcm_ = owner.release();
  channels_ = channels;
  return 0;
}

bool SoundDevice::Write(std::span<const int16_t> samples) {
  if (!pcm_) return false;
  const MessagesToLog quiet;
  const std::lock_guard lock(mutex_);
  int recoveries = 0;
  while (const size_t frames = samples.size() / channels_) {
    if (drops_waiting_ > 0) break;
    snd_pcm_sframes_t result = snd_pcm_writei(pcm_, samples.data(), frames);
    if (result > 0) {
      samples = samples.subspan(result * channels_);
      recoveries = 0;
      continue;
    }
    if (result == 0 || result == -EAGAIN) result = snd_pcm_wait(pcm_, kStalledAfterMs);
    if (result > 0) continue;
    if (result == 0 || ++recoveries > kMaxRecoveries) return false;
    // It ran dry, as in every pause, or the machine was suspended.
    if (snd_pcm_recover(pcm_, static_cast<int>(result), /*silent=*/1) < 0) return false;
  }
  return true;
}

void SoundDevice::Drain() {
  if (!pcm_) return;
  const MessagesToLog quiet;
  const std::lock_guard lock(mutex_);
  snd_pcm_nonblock(pcm_, 0);
  snd_pcm_drain(pcm_);
  snd_pcm_nonblock(pcm_, 1);
  snd_pcm_prepare(pcm_);
}

void SoundDevice::Drop() {
  if (!pcm_) return;
  const MessagesToLog quiet;
  ++drops_waiting_;
  const std::lock_guard lock(mutex_);
  --drops_waiting_;
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
}

void SoundDevice::Close() {
  if (!pcm_) return;
  Drain();
  const MessagesToLog quiet;
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

const char* SoundDeviceErrorText(int error) { return snd_strerror(error); }

}  // namespace tavrel
