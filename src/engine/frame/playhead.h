#pragma once

#include "engine/slide_ctx.h"

// Keeps open the media around the playhead, and no others. This only saves time and memory: a frame
// is the same whatever is open. The caller holds the context's frame_mutex.

namespace tavrel {

/// Prepares for a jump: gives up decoding ahead for the old position, releases what the new one
/// does not need, and positions the media that it does. A file that fails here is left for the
/// frame that needs it.
void PreviewProSeekGroupList(SlideCtx& slide, int64_t time_us);

/// Comes before each frame: releases what lies behind `time_us` and has what comes next opened in
/// the background.
void AdvanceTimeline(SlideCtx& slide, int64_t time_us);

/// Only releases what `time_us` and the seconds after it do not need.
void SlideImageGroupsReset(SlideCtx& slide, int64_t time_us);

/// The times at which each video that is open and on screen at `time_us` is shown in the frames
/// that follow, `frames` of them at most, in order.
struct FramesAhead {
  std::shared_ptr<DecodedMedia> decoded;
  std::vector<int64_t> media_times;
};
std::vector<FramesAhead> VideoFramesAhead(const SlideCtx& slide, int64_t time_us, int frames);

/// Ends a run: waits for decoding ahead, and releases all decoded data.
void SlideFreeAllGroupListMemory(SlideCtx& slide);

}  // namespace tavrel
