#include "media/decode/frame_rule.h"

#include <algorithm>

namespace tavrel {

int64_t FrameReach(int64_t previous_us, int64_t next_us, int64_t made_us) {
  const int64_t own = next_us - previous_us;
  const int64_t frame = made_us > 0 ? std::min(own, made_us) : own;
  // Frames 40000 apart give 19999, so one that starts exactly 20000 after the instant is not yet
  // shown.
  return std::max((frame - 1) / 2, kStampRoundingUs);
}

ShownWebpFrame ReadWebpFrameAt(WebpAnimDecoder& webp, int64_t time_us, int64_t made_us,
                               int64_t last_start_us) {
  apiWebpSeekTime(webp, time_us);
  const WebpFrame on_show = apiWebpReadFrame(webp);
  const int64_t next_us = on_show.time_us + on_show.duration_us;
  // Without a successor that may be shown, this frame holds for all later instants.
  if (!on_show.pixels || next_us >= apiWebpGetDuration(webp) || next_us > last_start_us) {
    return {on_show, on_show.time_us, kMaxTime};
  }
  if (!ShowsNext(on_show.time_us, next_us, time_us, made_us)) {
    return {on_show, on_show.time_us, next_us - FrameReach(on_show.time_us, next_us, made_us)};
  }
  // The frame after it may be shown later on still, when it is shorter.
  return {apiWebpReadFrame(webp), std::min(time_us, next_us), next_us};
}

}  // namespace tavrel
