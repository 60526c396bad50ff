#pragma once

#include <atomic>
#include <cstdint>

namespace tavrel {

/// What the preview's threads and its controls share.
struct PlaybackState {
  std::atomic<int64_t> current_play_time = 0;  ///< The position that hosts are told.
};

}  // namespace tavrel
