#pragma once

#include <span>

#include "media/picture/picture.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// A picture as it is pushed. The planes of a YUV picture are laid out as in Picture.
struct RawFrame {
  KernelPixFmt fmt = KernelPixFmt::None;
  Size size;
  int stride = 0;  ///< 0 for rows without padding.
  std::span<const uint8_t> data;
};

inline RawFrame AsRawFrame(const Picture& picture) {
  return {picture.fmt, picture.size, picture.pitch, {picture.pixels.get(), picture.byte_count}};
}

/// Turns pushed pictures into frames of a video encoder's size and format. RGB becomes YUV of
/// `matrix`; YUV keeps the matrix that it has. The frames' buffers are recycled; any thread may let
/// go of a frame, also after the converter is gone.
class PictureConverter {
 public:
  PictureConverter(Size size, AVPixelFormat format, AVColorSpace matrix);

  int SwscalePicture(const RawFrame& picture, FramePtr& converted);

 private:
  FramePtr TakeFrame();

  Size size_;
  AVPixelFormat format_;
  AVColorSpace matrix_;
  Owner<AVBufferPool, av_buffer_pool_uninit> buffers_;
  ScalerPtr scaler_;
};

}  // namespace tavrel
