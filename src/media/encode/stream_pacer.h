#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavrel {

/// Holds back whichever of two producer threads runs ahead, so that their streams interleave in the
/// file. It compares what was pushed, not what was written: a codec that holds frames back cannot
/// stall it, and only one of the two can be ahead.
class StreamPacer {
 public:
  enum Stream { kVideo, kAudio };

  /// Notes how far a stream has come, and waits while that is too far ahead of the other.
  void Advance(Stream stream, int64_t time_us);

  /// Ends all waiting for good, as when either stream has ended.
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable advanced_;
  std::array<int64_t, 2> reached_us_{};
  bool released_ = false;
};

}  // namespace tavrel
