#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/webp_animation.h"

// Which frame of a source an instant shows, for every kind of source and every consumer: the
// export, the preview, the snapshots of a project and those of a single file.

namespace tavrel {

/// A frame that starts this little after an instant is shown at it whatever the rates, since some
/// containers keep their times in whole milliseconds.
inline constexpr int64_t kStampRoundingUs = kMillisecond;

/// How much later than an instant the frame that starts at `next_us`, after one that starts at
/// `previous_us`, may start and still be the one shown then: less than half a frame, so that an
/// instant shows the frame that starts nearest to it. Half a frame is half of the source's own
/// interval between the two, and no more than half of `made_us`, the frame being made of it where
/// one is (0 where none is). A slow source thus changes picture on the output frame nearest to its
/// change, and a declared base rate, which may be a variable-rate file's clock rate, plays no part.
int64_t FrameReach(int64_t previous_us, int64_t next_us, int64_t made_us);

/// Whether the frame that starts at `next_us` is shown at `time_us` in place of the one before it.
/// At exactly half a frame the earlier one stays, so that a clip at half speed shows each frame
/// twice in step. Along a source, once a frame is not shown in place of its predecessor, no later
/// one is.
inline bool ShowsNext(int64_t previous_us, int64_t next_us, int64_t time_us, int64_t made_us) {
  return next_us - time_us <= FrameReach(previous_us, next_us, made_us);
}

/// A frame of an animated WebP and the instants that are known to show it.
struct ShownWebpFrame {
  WebpFrame frame;  ///< Without pixels when it cannot be decoded.
  int64_t shown_from = 0;
  int64_t shown_until = 0;  ///< The first instant that may show another.
};

/// The frame of the animation shown at `time_us` by the rule above, among those that start no later
/// than `last_start_us`.
ShownWebpFrame ReadWebpFrameAt(WebpAnimDecoder& webp, int64_t time_us, int64_t made_us,
                               int64_t last_start_us = kMaxTime);

}  // namespace tavrel
