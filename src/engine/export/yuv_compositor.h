#pragma once

#include <memory>
#include <vector>

#include "engine/frame/frame_list.h"
#include "media/picture/pixel_ops.h"

namespace tavrel {

/// Composes on the processor, in the YUV that the encoder takes, a frame whose drawing would only
/// place pictures: its bottom layer is a plain video picture of the frame's size and of the
/// output's matrix (see PlainPicture), and each layer above it is a picture placed on whole, even
/// pixels, at its own size or smaller, unturned, unfaded and without effects. A video over it is
/// scaled in NV12 and a B,G,R,A picture is blended by its alpha, so a picture-in-picture or a
/// caption costs no renderer pass and no trip through RGB. Each drawing thread has its own.
class YuvCompositor {
 public:
  YuvCompositor(Size size, YuvMatrix matrix) : size_(size), matrix_(matrix) {}

  /// Sets `composed` to an NV12 picture of the frame, or to null for a frame that is to be drawn.
  /// Fails only when memory runs out.
  int Compose(const FrameList& frame, PictureRef& composed);

 private:
  /// A B,G,R,A picture as it is blended: luma, interleaved chroma, and its alpha for each.
  struct Prepared {
    uint64_t key = 0;
    Rect clip;
    Size size;
    std::vector<uint8_t> planes;
    bool used = false;
  };

  /// The layer's crop at `size`, kept for the frames that show it again. Null when memory runs out.
  const Prepared* Prepare(const FrameLayer& layer, const PixelArea& crop, Size size);

  Size size_;
  YuvMatrix matrix_;
  PicturePool frames_;
  std::vector<Prepared> prepared_;
};

}  // namespace tavrel
