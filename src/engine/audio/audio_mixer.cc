/*
 * Sums the items that sound in a block as doubles and limits the sum once, to 16 bits. MixBlock
 * lets UpdateTracks copy the settings under the lock, and AddToSum then reads and weighs each
 * track without it, so decoding holds up no edit. Tracks carry their open sound and last weight
 * from block to block. The position moves on only when the whole block has succeeded.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrel {
namespace {

constexpr int kBlocksPerSecond = 100;
constexpr int64_t kOpenAhead = 2 * kSecond;

// What a sum beyond full scale is brought back to.
constexpr int16_t kLimitedPeak = 32'500;

// Far beyond full scale for any sample, and small enough for sums to stay finite.
constexpr double kMaxWeight = 1e6;

// The sign is kept, so a negative factor turns the wave over.
double SlideGetAudioVolumeWeight(const AudioMedia& item) {
  return std::clamp(item.factor, -kMaxWeight, kMaxWeight);
}

// The gain at `distance` from the silent end of a fade.
double FadeGain(int64_t distance, int64_t length) {
  // With a length of 0 the gain is 1 and nothing is divided. In a fade of 100 frames, distance 25
  // gives 0.25.
  return distance < length ? static_cast<double>(distance) / static_cast<double>(length) : 1;
}

// A sum of 40,000 becomes 32,500, while 32,767 still fits and passes unchanged.
int16_t Limit(double sum) {
  const double rounded = std::rint(sum);
  if (rounded > INT16_MAX) return kLimitedPeak;
  if (rounded < INT16_MIN) return -kLimitedPeak;
  return static_cast<int16_t>(rounded);
}

}  // namespace

AudioMixer::AudioMixer(SlideCtx& slide) : slide_(slide) {
  const std::lock_guard lock(slide.audio_mutex);
  format_ = slide.audio_format;
}

// The tracks stay. ItemSound::Read notices that the frame is not the one it expected and starts
// the sound anew.
void AudioMixer::Seek(int64_t time_us) { position_ = format_.FrameAt(time_us); }

int AudioMixer::MixBlock() {
  // At 44,100 Hz a block has 441 frames. Past the end the clamp gives 0, and the block is empty.
  const int64_t frames = std::clamp<int64_t>(format_.FrameAt(slide_.total_time) - position_, 0,
                                             std::max(format_.sample_rate / kBlocksPerSecond, 1));
  UpdateTracks();
  sum_.assign(frames * format_.channels, 0);
  for (Track& track : tracks_) {
    if (const int result = AddToSum(track, frames); result < 0) {
      SetFailedMediaPath(slide_, track.settings.path);
      return result;
    }
  }
  block_.resize(sum_.size());
  std::ranges::transform(sum_, block_.begin(), Limit);
  position_ += frames;
  return kOk;
}

void AudioMixer::UpdateTracks() {
  // The tracks that are left in `former` close their files when the lock has been released.
  std::vector<Track> former = std::exchange(tracks_, {});
  const int64_t now = time();
  const std::lock_guard lock(slide_.audio_mutex);
  for (const std::shared_ptr<AudioMedia>& item : slide_.audio_media_list) {
    const TimeRange range = item->timeline;
    // At 10 s, an item that starts at 12 s already gets a track, and one that ended at 10 s loses
    // its own.
    if (range.start > now + kOpenAhead || (!range.IsOpen() && range.end <= now)) continue;

    // Taking over the former track keeps its open file, the state of its processors and its last
    // weight.
    if (const auto known = std::ranges::find(former, item, &Track::item); known != former.end()) {
      tracks_.push_back(std::move(*known));
    } else {
      tracks_.push_back({.item = item, .sound = std::make_shared<ItemSound>(item->path, format_)});
      // An item that should sound already is not queued, since Read opens its file within this
      // block.
      if (range.start > now) prefetch_.Add(tracks_.back().sound);
    }
    tracks_.back().settings = *item;
  }
}

int AudioMixer::AddToSum(Track& track, int64_t frames) {
  const AudioMedia& item = track.settings;
  const int64_t start = TimelineFrame(format_, item.timeline.start);
  const int64_t end =
      format_.FrameAt(item.timeline.IsOpen() ? slide_.total_time.load() : item.timeline.end);
  // With an item from frame 1000 and a block from 960 to 1440, `first` is 1000 and `count` 440.
  // Items opened ahead of their time give no frames and end here.
  const int64_t first = std::max(start, position_);
  const int64_t count = std::min(end, position_ + frames) - first;
  if (count <= 0) return kOk;

  item_block_.resize(count * format_.channels);
  if (const int result = track.sound->Read(item, first, item_block_); result < 0) return result;

  // A change of volume is spread over the block, or it would click.
  const double weight = SlideGetAudioVolumeWeight(item);
  // A new track has no old weight and begins at the present one, without a ramp.
  const double old_weight = std::exchange(track.weight, weight).value_or(weight);
  const double weight_step = (weight - old_weight) / static_cast<double>(count);
  const int64_t fade_in = TimelineFrame(format_, item.fade_in);
  const int64_t fade_out = TimelineFrame(format_, item.fade_out);

  const int16_t* sample = item_block_.data();
  double* sum = sum_.data() + (first - position_) * format_.channels;
  for (int64_t frame = first; frame < first + count; ++frame) {
    const double gain = (old_weight + weight_step * static_cast<double>(frame - first)) *
                        FadeGain(frame - start, fade_in) * FadeGain(end - frame, fade_out);
    for (int channel = 0; channel < format_.channels; ++channel) *sum++ += *sample++ * gain;
  }
  return kOk;
}

}  // namespace tavrel
