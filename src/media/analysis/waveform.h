#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavrel {

/// A waveform point: the highest and the lowest sample of the left channel, then of the right.
inline constexpr int kWavePointValues = 4;

// Both reduce each interval from `start_us` on to one point. An interval must be longer than a
// millisecond. The file's last interval gives a point however little of it the file fills, and
// points after it are left alone.

int AudioCreateWavePoint(const std::string& path, int64_t start_us, int64_t interval_us,
                         std::span<int32_t> values);

/// The left channel's highest sample, as a whole number from 0 to 128.
int AudioCreateDBPoint(const std::string& path, int64_t start_us, int64_t interval_us,
                       std::span<float> points);

}  // namespace tavrel
