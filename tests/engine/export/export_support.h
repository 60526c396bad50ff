#pragma once

#include "../timeline_support.h"
#include "media/picture/pixel_ops.h"

namespace tavrel::test {

/// Stands in for the renderer: it stretches the top layer's picture over the target.
inline int DrawTopLayer(const FrameList& frame, KernelPixFmt format, PixelView target) {
  const Picture& picture = *frame.layers.back().picture;
  Picture bgra = AllocPicture(KernelPixFmt::Bgra, picture.size);
  ConvertToBgra(picture, bgra.View());
  if (format == KernelPixFmt::Rgba) SwapRedAndBlue(bgra.View());
  return StretchRGB32(bgra.View(), target);
}

inline std::unique_ptr<SlideCtx> MakeRenderingSlide() {
  auto slide = MakeSlide();
  slide->cb_video_encode_frame = DrawTopLayer;
  return slide;
}

}  // namespace tavrel::test
