#pragma once

#include <functional>

#include "engine/slide_ctx.h"

namespace tavrel {

/// How many pictures of `size` each of an export's two drawers may have drawn that the writer has
/// not taken: six of a 720p frame, fewer of larger ones, and never fewer than two. Frames that
/// repeat the one before cost none, so the drawers go on past them to the next that has to be
/// drawn while the encoder works through them.
size_t PicturesDrawnAhead(Size size);

/// What takes the finished pictures of an export.
struct FrameWriter {
  Size size;                              ///< Of the frame with its black borders.
  KernelPixFmt fmt = KernelPixFmt::None;  ///< What it likes best; the CPU path gives B,G,R,A.
  /// It may keep the picture, which nobody changes while it is held.
  std::function<int(const PictureRef& picture, int64_t time_us)> write;
  /// Writes the picture written last again from what it made of it, and returns 1; 0 when it kept
  /// nothing of it. Where this is empty or gives 0, `write` is given that picture again.
  std::function<int(int64_t time_us)> repeat;
  /// Whether it also takes the picture of a frame that shows nothing else, as it was decoded: NV12,
  /// I420 of `matrix`, or B,G,R,A. Such a frame is then not drawn.
  bool takes_plain_pictures = false;
  YuvMatrix matrix = YuvMatrix::Bt601;
};

/// Hands every frame of the timeline to `writer`, on the calling thread, and keeps `progress`. The
/// frames come through the render callback when there is one, else from the CPU compositor; a
/// plain picture goes past the callback to a writer that takes it. It ends
/// early on `abort_request`, and reports a failure through FailRun.
void DispatchVideo(SlideCtx& slide, const FrameWriter& writer);

/// Has the callback draw a frame. One without layers is black.
int RenderFrame(const RenderFrameCallback& render, const FrameList& frame, KernelPixFmt format,
                PixelView target);

}  // namespace tavrel
