#pragma once

#include <chrono>
#include <cstdint>

namespace tavrel {

/// Times in media and on the timeline are microseconds.
inline constexpr int64_t kMillisecond = 1'000;
inline constexpr int64_t kSecond = 1'000'000;

/// Times from hosts must lie within this (about 35 years), so that sums and per-mille products of
/// them cannot overflow.
inline constexpr int64_t kMaxTime = int64_t{1} << 50;

constexpr bool IsSaneTime(int64_t time_us) { return time_us >= -kMaxTime && time_us <= kMaxTime; }

/// Milliseconds since 1970. It runs on steadily when the system time is set, because playback is
/// paced by it.
int64_t GetLocalClockMs();

/// Times a step for the log.
class Stopwatch {
 public:
  int64_t ElapsedMs() const { return GetLocalClockMs() - start_ms_; }

 private:
  int64_t start_ms_ = GetLocalClockMs();
};

}  // namespace tavrel
