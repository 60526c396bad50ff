/*
 * Reads a sound file forward once and keeps the peaks of each interval, as four sample values or
 * as one level. Both public functions hand MeasureIntervals a callback that writes one point. It
 * opens a reader, sets its output to at most two channels and has MeasureUpTo read block by block
 * to each interval's end. The reader's position carries over from one interval to the next, so the
 * intervals have to be taken in order.
 */
#include "media/analysis/waveform.h"

#include <algorithm>
#include <array>
#include <limits>

#include "media/decode/audio_reader.h"
#include "platform/error.h"

namespace tavrel {
namespace {

constexpr int kFullLevel = 128;
constexpr int64_t kBlockFrames = 4096;

// Both start at 0, the level of silence, so `highest` is never negative and `lowest` never
// positive: samples from 5 to 9 give 9 and 0.
struct Extremes {
  int16_t highest = 0;
  int16_t lowest = 0;
};
using StereoExtremes = std::array<Extremes, 2>;

Extremes Widen(Extremes extremes, std::span<const int16_t> samples, int channel, int channels) {
  for (size_t at = channel; at < samples.size(); at += channels) {
    extremes.highest = std::max(extremes.highest, samples[at]);
    extremes.lowest = std::min(extremes.lowest, samples[at]);
  }
  return extremes;
}

// Reads on to the sample frame `end`. Returns how many sample frames it measured, fewer when the
// file ends before `end`.
int64_t MeasureUpTo(AudioReaderCtx& reader, int64_t end, StereoExtremes& extremes) {
  const int channels = reader.target.channels;
  // Holds two channels at most, so the reader's target must not have more, or `wanted * channels`
  // would exceed the block.
  std::array<int16_t, 2 * kBlockFrames> block;
  int64_t measured = 0;
  while (reader.position < end) {
    const int64_t wanted = std::min(end - reader.position, kBlockFrames);
    const int frames = AudioGetData(reader, std::span(block).first(wanted * channels));
    if (frames < 0) return frames;
    if (frames == 0) break;
    measured += frames;
    const auto samples = std::span(block).first(static_cast<size_t>(frames) * channels);
    for (int channel = 0; channel < channels; ++channel) {
      extremes[channel] = Widen(extremes[channel], samples, channel, channels);
    }
  }
  return measured;
}

// Calls `store` with the index and the extremes of each of `count` intervals.
template <typename Store>
int MeasureIntervals(const std::string& path, int64_t start_us, int64_t interval_us, size_t count,
                     Store store) {
  if (interval_us <= kMillisecond || count == 0) return Fail(ErrorKind::BadArgument);
  const auto reader = AudioLoad2(path, start_us);
  if (!reader) return Fail(ErrorKind::MediaLibrary);
  // A mono file stays mono, so its second Extremes keeps its zeros and the right channel's values
  // come out as 0. Setting the format before the first read spares a second seek.
  const PcmFormat format{std::min(reader->source.channels, 2), reader->source.sample_rate};
  if (AudioSetOutFormat(*reader, format) < 0) return Fail(ErrorKind::MediaLibrary);

  // Each boundary comes from its own time, so that rounding does not add up over the points.
  int64_t end_us = std::max<int64_t>(start_us, 0);
  for (size_t index = 0; index < count; ++index) {
    end_us += interval_us;
    StereoExtremes extremes;
    const int64_t end = format.FrameAt(end_us);
    const int64_t wanted = end - reader->position;
    const int64_t measured = MeasureUpTo(*reader, end, extremes);
    if (measured < 0) return Fail(ErrorKind::MediaLibrary);
    // The file's last interval counts as far as it goes.
    if (measured > 0) store(index, extremes);
    // A short interval means that the file has ended. That is no failure: the result is still kOk,
    // and the remaining points keep what the caller had in them.
    if (measured < wanted) break;
  }
  return kOk;
}

}  // namespace

int AudioCreateWavePoint(const std::string& path, int64_t start_us, int64_t interval_us,
                         std::span<int32_t> values) {
  const auto store = [&](size_t index, const StereoExtremes& extremes) {
    const auto& [left, right] = extremes;
    std::ranges::copy(std::array{left.highest, left.lowest, right.highest, right.lowest},
                      &values[index * kWavePointValues]);
  };
  return MeasureIntervals(path, start_us, interval_us, values.size() / kWavePointValues, store);
}

int AudioCreateDBPoint(const std::string& path, int64_t start_us, int64_t interval_us,
                       std::span<float> points) {
  const auto store = [&](size_t index, const StereoExtremes& extremes) {
    // The product is an int, so it cannot overflow, and the division rounds down: 32767 gives 128,
    // 16384 gives 64, and a peak below 256 gives 0.
    const int level = extremes[0].highest * kFullLevel / std::numeric_limits<int16_t>::max();
    points[index] = static_cast<float>(level);
  };
  return MeasureIntervals(path, start_us, interval_us, points.size(), store);
}

}  // namespace tavrel
