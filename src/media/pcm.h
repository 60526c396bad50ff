#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace tavrel {

inline constexpr int kMaxChannels = 6;

/// The shape of interleaved 16-bit sound. A sample frame is one sample of each channel. The
/// channels are those of FFmpeg's default layout for their count.
struct PcmFormat {
  int channels = 0;
  int sample_rate = 0;

  /// The sample frame nearest to a time that is not negative.
  constexpr int64_t FrameAt(int64_t time_us) const {
    return time_us / kSecond * sample_rate +
           (time_us % kSecond * sample_rate + kSecond / 2) / kSecond;
  }
  constexpr int64_t TimeOf(int64_t frame) const {
    return frame / sample_rate * kSecond + frame % sample_rate * kSecond / sample_rate;
  }
  bool operator==(const PcmFormat&) const = default;
};

}  // namespace tavrel
