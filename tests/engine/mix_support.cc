/*
 * Adds sounds to a timeline, mixes a timeline down as the reference for other output, and makes
 * noise, with failures of the API thrown as exceptions.
 */
#include "mix_support.h"

#include <cmath>
#include <random>

#include "engine/audio/audio_mixer.h"
#include "timeline_support.h"

namespace tavrel::test {

AudioMedia* AddSound(SlideCtx& slide, const std::string& path, TimeRange timeline, TimeRange cut) {
  AudioMedia* item = Made(apiAddAudioMedia2(slide, path, timeline));
  if (apiSetAudioMediaCutTime(slide, item, cut) < 0) throw std::runtime_error("a bad cut");
  return item;
}

Sound Mix(SlideCtx& slide, int64_t from_us) {
  Sound sound{slide.audio_format.channels, slide.audio_format.sample_rate, {}};
  AudioMixer mixer(slide);
  for (mixer.Seek(from_us); !mixer.AtEnd();) {
    if (mixer.MixBlock() < 0) throw std::runtime_error("cannot mix " + FailedMediaPath(slide));
    sound.samples.insert(sound.samples.end(), mixer.block().begin(), mixer.block().end());
  }
  return sound;
}

Sound Noise(double seconds, double level, int channels, int rate) {
  Sound sound{channels, rate, std::vector<int16_t>(std::lround(seconds * rate) * channels)};
  // The default seed makes calls with equal arguments give equal samples.
  std::mt19937 random;
  const int peak = static_cast<int>(level * INT16_MAX);
  for (int16_t& sample : sound.samples) {
    // At level 0.4 the peak is 13106, so the remainder of 26213 is shifted to the range from
    // -13106 to 13106.
    sample = static_cast<int16_t>(static_cast<int>(random() % (2 * peak + 1)) - peak);
  }
  return sound;
}

}  // namespace tavrel::test
