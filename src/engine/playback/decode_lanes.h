#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/frame/playhead.h"

namespace tavrel {

/// Decodes the pictures of the frames to come while the preview plays, each video on a thread of
/// its own. The frame thread then finds them ready, rather than waiting for every decoder in turn
/// within each frame, and a decoder that falls behind for a moment has a few frames to catch up.
class DecodeLanes {
 public:
  DecodeLanes() = default;
  DecodeLanes(const DecodeLanes&) = delete;
  DecodeLanes& operator=(const DecodeLanes&) = delete;

  /// Replaces what is still to be decoded. A video keeps its lane from plan to plan.
  void Plan(std::vector<FramesAhead> plan);

  /// Gives up what is planned; pictures already decoded ahead stay with their videos.
  void Stop() { Plan({}); }

 private:
  struct Lane {
    std::shared_ptr<DecodedMedia> decoded;
    std::vector<int64_t> media_times;  ///< Still to be decoded, in order.
    std::jthread thread;
  };

  void Serve(Lane& lane, const std::stop_token& stop);
  void Hire(Lane& lane);

  std::mutex mutex_;
  std::condition_variable_any planned_;
  std::list<Lane> lanes_;  // Stable, for the threads that serve them.
};

}  // namespace tavrel
