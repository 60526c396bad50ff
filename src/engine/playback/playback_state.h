#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "engine/playback/playback_clock.h"

namespace tavrel {

/// What the preview's threads and its controls share. It changes under the context's state_mutex.
struct PlaybackState {
  std::atomic<int64_t> current_play_time = 0;  ///< The position that hosts are told.
  PlaybackClock clock;

  int64_t start_time = 0;  ///< Where the next preview begins.
  // The target of a seek, until each thread has taken it. A start is a seek too.
  std::optional<int64_t> seek_video_req;
  std::optional<int64_t> audio_seek_req;
  bool video_seek_done = false;  ///< The frame of the last seek is shown, so sound may follow.
  bool nRefresh = false;
  bool held_for_edit =
      false;  ///< The pause is not the host's, and the picture plays on through it.
  int64_t dispatching_time = 0;  ///< Of the first frame that is still to be shown.

  /// Plays the sound, and owns the video thread. Only the controls touch it.
  std::jthread thread;
};

}  // namespace tavrel
