#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tavrel {

/// The timeline position that is being heard. It runs with the wall clock, but only through sound
/// that has been handed out, just as the sound device does. So it comes to rest where a pause or a
/// slow mixer leaves the device dry, and the picture, which follows it, cannot drift from the
/// sound.
class PlaybackClock {
 public:
  using Wall = std::chrono::steady_clock;

  /// Jumps to `time_us`, with an empty device.
  void Set(int64_t time_us) {
    sound_end_ = time_us;
    dry_at_ = {};
  }

  /// Notes that the sound up to `time_us` is handed out now.
  void ExtendTo(int64_t time_us, Wall::time_point now) {
    dry_at_ = std::max(dry_at_, now) + std::chrono::microseconds(time_us - sound_end_);
    sound_end_ = time_us;
  }

  int64_t TimeAt(Wall::time_point now) const {
    if (now >= dry_at_) return sound_end_;
    return sound_end_ - std::chrono::ceil<std::chrono::microseconds>(dry_at_ - now).count();
  }

  /// When the clock reaches `time_us`, which lies no later than sound_end().
  Wall::time_point WhenAt(int64_t time_us) const {
    return dry_at_ - std::chrono::microseconds(sound_end_ - time_us);
  }

  int64_t sound_end() const { return sound_end_; }

 private:
  int64_t sound_end_ = 0;
  Wall::time_point dry_at_;
};

}  // namespace tavrel
