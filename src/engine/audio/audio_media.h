#pragma once

#include <string>

#include "audiofilter/sox_settings.h"
#include "engine/time_range.h"
#include "platform/error.h"
#include "platform/sound_filter.h"

namespace tavrel {

struct SlideCtx;

/// What SoX's tempo effect takes. A speed beyond is stored as the nearest of these.
inline constexpr double kMinAudioSpeed = 0.1;
inline constexpr double kMaxAudioSpeed = 100;

// The effect numbers above those of TavrelVoice, which take their parameters from the item.
inline constexpr int kEffectSoundFilter = 16;
inline constexpr int kEffectSox = 17;
inline constexpr int kEffectSoundFilterAndSox = 18;

struct SoundFilterParams {
  SoundTouchParams touch;
  EchoParams echo;
  ReverbParams reverb;
  bool operator==(const SoundFilterParams&) const = default;
};

/// A preset, or else a reverb; and an effect by name, with its arguments joined by '|'.
struct SoxParams {
  SoxType preset = SoxType::None;
  int preset_index = 0;
  SoxReverb reverb{};
  std::string custom_name;
  std::string custom_arguments;
  bool operator==(const SoxParams&) const = default;
};

/// One sound on the timeline. Its settings change under the context's audio_mutex, and the mixer
/// picks them up at its next block.
struct AudioMedia {
  std::string path;
  TimeRange cut;
  TimeRange timeline;
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  double speed = 1;
  double factor = 1;
  int effect = 0;
  SoundFilterParams sound_filter;
  SoxParams sox;
  int ns_level = 0;
  /// Whether a cut with an end starts again when the timeline range outlasts it.
  bool loop = true;

  bool operator==(const AudioMedia&) const = default;
};

/// Fails with ErrorKind::MediaNotOpened when the file has no sound.
Created<AudioMedia> apiAddAudioMedia2(SlideCtx& slide, const std::string& path, TimeRange timeline);

bool HasAudioItems(SlideCtx& slide);

// An item that is not on the context's list is a bad argument. Setting what is set disturbs
// nothing.
int apiSetAudioMediaTimeline(SlideCtx& slide, AudioMedia* item, TimeRange timeline);
int apiSetAudioMediaCutTime(SlideCtx& slide, AudioMedia* item, TimeRange cut);
int apiSetAudioMediaVolFactor(SlideCtx& slide, AudioMedia* item, double factor);
int apiSetAudioMediaFadeTime(SlideCtx& slide, AudioMedia* item, int64_t fade_in, int64_t fade_out);
int apiSetAudioMediaPlaySpeed(SlideCtx& slide, AudioMedia* item, double speed);
int apiSetAudioMediaEffect(SlideCtx& slide, AudioMedia* item, int effect);
int apiSetAudioMediaNsLevel(SlideCtx& slide, AudioMedia* item, int level);
int apiSetAudioMediaLoop(SlideCtx& slide, AudioMedia* item, bool loop);

/// Refused while the preview plays.
int apiClearAudioMedia(SlideCtx& slide, AudioMedia* item);

}  // namespace tavrel
