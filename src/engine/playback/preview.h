#pragma once

#include "engine/slide_ctx.h"

// The controls of a preview. One thread at a time calls them, never one of the engine's own. The
// preview is live while `play_state` is Playing or Paused, and becomes Stopped by itself at the end
// of the timeline or on a failure. Groups and audio items may come and go while it is live.

namespace tavrel {

void apiSetPreviewCallback(SlideCtx& slide, PreviewFrameCallback video, PreviewAudioCallback audio);

/// Fails when the timeline has neither groups nor audio items.
int apiPreviewInit(SlideCtx& slide);

/// Plays from the start, or from the target of a seek made since the last preview ended.
int apiPreview(SlideCtx& slide);

/// A pause and a continue in quick succession, as around an edit, can be neither seen nor heard.
int apiPrewPause(SlideCtx& slide);

/// Fails when the preview is not live; the caller then starts a new one.
int apiPrewConintue(SlideCtx& slide);

/// Returns when the preview's threads have ended. The end of the timeline is not reported. The
/// caller does not hold edit_mutex.
int apiStopView(SlideCtx& slide);

/// A paused preview shows the frame of the new position. One that is not live only remembers it.
/// The caller empties the sound device just before: afterwards it could drop the new sound.
int apiPreviewSeek2(SlideCtx& slide, int64_t time_us, bool precise);

/// Has the current frame built and shown again: 1, or 0 when that is already pending.
int apiPrewRefresh(SlideCtx& slide);

}  // namespace tavrel
