#pragma once

#include "engine/slide_ctx.h"

// Single pictures of the timeline, cropped to the target's aspect and scaled into it. They may be
// taken while a preview is live, which goes on undisturbed. They run on the caller's thread and
// leave their decoders open for the next one. One at a time: a snapshot of the timeline is a bad
// argument while another, or an export, is under way.

namespace tavrel {

/// The frame that an export would write at that time, through the render callback, as R,G,B,A.
int apiGetSnapShotEx(SlideCtx& slide, int64_t time_us, PixelView target);

/// The upright picture of the first element on screen, without effects, as B,G,R,A. A blurred or
/// coloured background counts only where there is nothing else.
int apiGetSnapShot(SlideCtx& slide, int64_t time_us, PixelView target);

/// The picture that the item holds now, upright and stretched over the target, as B,G,R,A.
int apiGetMediaSnapshot(SlideCtx& slide, SlideMedia* media, PixelView target);

/// Fails a snapshot in progress, from any thread. It leaves a preview or an export alone.
void apiStopSnapShot(SlideCtx& slide);

}  // namespace tavrel
