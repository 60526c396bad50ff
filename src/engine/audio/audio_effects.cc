#include "engine/audio/audio_effects.h"

#include <algorithm>

#include "audiofilter/sox_effect.h"
#include "engine/audio/noise_suppressor.h"
#include "platform/log.h"
#include "platform/text.h"
#include "tavrel/sound_effects.h"

namespace tavrel {
namespace {

// From 16-bit samples to SoX's 32 bits.
constexpr int kSoxScale = 1 << 16;

// Enough for a speed like 4/3 to stay with its picture for hours.
constexpr int kSpeedDecimals = 8;

// The segment, search and overlap of SoX's tempo effect, in milliseconds. Each segment plays at
// its natural pace, so the slower the speed, the earlier its end comes and the more often it is
// heard. With SoX's own 82 ms a sound would be more than two frames early at half speed.
const char* TempoWindows(double speed) {
  constexpr double kHalfSpeed = 0.5;
  return speed < kHalfSpeed ? "20|14|10" : "50|14|10";
}

class SoxProcessor : public SoundProcessor {
 public:
  SoxProcessor(std::unique_ptr<SoundSource> input, PcmFormat format, const SoxParams& params)
      : SoundProcessor(std::move(input), format), sox_(format.sample_rate, format.channels) {
    if (params.preset != SoxType::None) {
      sox_.setEffect(params.preset, params.preset_index);
    } else if (params.reverb != SoxReverb{}) {
      sox_.setReverbEffect(params.reverb);
    }
    sox_.setCustomEffect(params.custom_name, params.custom_arguments);
    sox_.startProcess();
  }

 private:
  // Waiting for the chain to use up each block keeps the result independent of its thread's pace.
  int Process(std::span<const int16_t> input, std::vector<int16_t>& output) override {
    wide_.resize(input.size());
    std::ranges::transform(input, wide_.begin(), [](int16_t value) { return value * kSoxScale; });
    if (!sox_.fillBuffer(wide_)) return Fail(ErrorKind::AudioFilter);
    while (sox_.AwaitOutput()) {
      for (const int32_t value : std::span(wide_).first(sox_.getBuff(wide_))) {
        output.push_back(static_cast<int16_t>(value / kSoxScale));
      }
    }
    return kOk;
  }

  SoxEffect sox_;
  std::vector<int32_t> wide_;
};

class FilterProcessor : public SoundProcessor {
 public:
  FilterProcessor(std::unique_ptr<SoundSource> input, PcmFormat format, SoundFilterPtr filter)
      : SoundProcessor(std::move(input), format), filter_(std::move(filter)) {}

 private:
  int Process(std::span<const int16_t> input, std::vector<int16_t>& output) override {
    apiSoundFilterPushBuff(*filter_, input);
    taken_.resize(input.size());
    while (const ptrdiff_t frames = apiSoundFilterGetBuff(*filter_, taken_)) {
      output.insert(output.end(), taken_.begin(), taken_.begin() + frames * format_.channels);
    }
    return kOk;
  }

  SoundFilterPtr filter_;
  std::vector<int16_t> taken_;
};

bool IsVoice(int effect) { return effect > TAVREL_VOICE_NONE && effect <= TAVREL_VOICE_HALL; }

void SlideInitAudioFilterSox(const SoxParams& params, PcmFormat format,
                             std::unique_ptr<SoundSource>& sound) {
  LogDebug("SlideInitAudioFilterSox IN");
  sound = std::make_unique<SoxProcessor>(std::move(sound), format, params);
}

int SlideInitAudioFilter(const AudioMedia& item, PcmFormat format,
                         std::unique_ptr<SoundSource>& sound) {
  SoundFilterPtr filter = apiSoundFilterCreate();
  int result = apiSoundFilterSetAttr(*filter, format.channels, format.sample_rate);
  if (result < 0) return result;
  if (IsVoice(item.effect)) {
    result = apiLiveSetAudioFilterType(*filter, item.effect);
  } else {
    const SoundFilterParams& params = item.sound_filter;
    apiSoundFilterSetSoundTouch(*filter, params.touch);
    result = apiSoundFilterSetEchoAndReverb(*filter, params.echo, params.reverb);
  }
  if (result < 0) return result;
  sound = std::make_unique<FilterProcessor>(std::move(sound), format, std::move(filter));
  return kOk;
}

}  // namespace

int AddItemProcessors(const AudioMedia& item, PcmFormat format,
                      std::unique_ptr<SoundSource>& sound) {
  if (item.ns_level > TAVREL_NOISE_SUPPRESSION_OFF) {
    if (const int result = AddNoiseSuppressor(item.ns_level, format, sound); result < 0) {
      return result;
    }
  }
  if (item.speed != 1) {
    const std::string arguments =
        FormatFixed(item.speed, kSpeedDecimals) + '|' + TempoWindows(item.speed);
    SlideInitAudioFilterSox({.custom_name = "tempo", .custom_arguments = arguments}, format, sound);
  }

  const bool both = item.effect == kEffectSoundFilterAndSox;
  if ((both || item.effect == kEffectSox) && item.sox != SoxParams{}) {
    SlideInitAudioFilterSox(item.sox, format, sound);
  }
  if (IsVoice(item.effect) ||
      ((both || item.effect == kEffectSoundFilter) && item.sound_filter != SoundFilterParams{})) {
    return SlideInitAudioFilter(item, format, sound);
  }
  return kOk;
}

}  // namespace tavrel
