#pragma once

#include "engine/slide_ctx.h"

// The controls of a preview. One thread at a time calls them, never one of the engine's own. The
// preview is live while `play_state` is Playing or Paused, and becomes Stopped by itself at the end
// of the timeline or on a failure. Groups and audio items may come and go while it is live.

namespace tavrel {

void apiSetPreviewCallback(SlideCtx& slide, PreviewFrameCallback video, PreviewAudioCallback audio);

/// Fails when the timeline has neither groups nor audio items.
int apiPreviewInit(SlideCtx& slide);

/// Plays from the start, or from the target of a seek made since the last preview ended. With a
/// `state` of Paused it only shows that frame.
int apiPreview(SlideCtx& slide, PlayState state = PlayState::Playing);

/// A pause and a continue in quick succession can be neither seen nor heard.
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

/// Lets a live preview be edited in several calls: nothing is built or mixed from half an edit.
/// Afterwards the preview shows the result, and plays on if it did before.
class PreviewHold {
 public:
  explicit PreviewHold(SlideCtx& slide);
  ~PreviewHold();
  PreviewHold(const PreviewHold&) = delete;
  PreviewHold& operator=(const PreviewHold&) = delete;

 private:
  SlideCtx& slide_;
  std::lock_guard<std::mutex> edit_lock_;
};

}  // namespace tavrel
