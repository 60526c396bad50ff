#include "engine/playback/decode_lanes.h"

#include <algorithm>
#include <system_error>

#include "engine/timeline/decoded_media.h"
#include "platform/threads.h"

namespace tavrel {

void DecodeLanes::Plan(std::vector<FramesAhead> plan) {
  const std::lock_guard lock(mutex_);
  for (Lane& lane : lanes_) {
    const auto planned = std::ranges::find(plan, lane.decoded, &FramesAhead::decoded);
    if (planned == plan.end()) {
      lane.decoded.reset();
      lane.media_times.clear();
    } else {
      lane.media_times = std::move(planned->media_times);
      plan.erase(planned);
    }
  }
  for (FramesAhead& video : plan) {
    auto idle = std::ranges::find(lanes_, nullptr, &Lane::decoded);
    if (idle == lanes_.end()) idle = lanes_.emplace(lanes_.end());
    idle->decoded = std::move(video.decoded);
    idle->media_times = std::move(video.media_times);
    if (!idle->thread.joinable()) Hire(*idle);
  }
  planned_.notify_all();
}

void DecodeLanes::Hire(Lane& lane) {
  try {
    lane.thread = std::jthread([this, &lane](const std::stop_token& stop) { Serve(lane, stop); });
  } catch (const std::system_error&) {
    // The frame thread decodes it when it needs it.
    lane.decoded.reset();
    lane.media_times.clear();
  }
}

void DecodeLanes::Serve(Lane& lane, const std::stop_token& stop) {
  NameThisThread("tavrel-decode");
  std::unique_lock lock(mutex_);
  while (planned_.wait(lock, stop, [&] { return !lane.media_times.empty(); })) {
    const std::shared_ptr<DecodedMedia> decoded = lane.decoded;
    const int64_t media_time = lane.media_times.front();
    lane.media_times.erase(lane.media_times.begin());
    lock.unlock();
    decoded->DecodeAhead(media_time);
    lock.lock();
  }
}

}  // namespace tavrel
