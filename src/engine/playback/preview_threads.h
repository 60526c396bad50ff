#pragma once

#include "engine/slide_ctx.h"

// The two halves of a preview. Each runs until the preview is no longer live, and returns the
// failure that must end it, if any.

namespace tavrel {

/// The nearest time at which there is still something to play.
int64_t ClampToTimeline(const SlideCtx& slide, int64_t time_us);

/// Shows each frame when the playback clock reaches it. `show` may be empty.
int ThreadPreviewVideo(SlideCtx& slide, const PreviewFrameCallback& show);

/// Hands out the mixed sound a little ahead of the playback clock, which it drives, also through a
/// timeline without sound. Returns kOk when it has stopped the preview at the timeline's end, and
/// 0 when something else ended it. `play` may be empty.
int ThreadPreviewAudio(SlideCtx& slide, const PreviewAudioCallback& play);

}  // namespace tavrel
