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

/// Turns pushed pictures into frames of a video encoder's size and format, planar 4:2:0 or NV12.
/// RGB becomes YUV of `matrix`; YUV keeps the matrix that it has. The frames' buffers are recycled;
/// any thread may let go of a frame, also after the converter is gone.
class PictureConverter {
 public:
  /// `codec_copies` says that the codec copies each picture as it is sent, so that a frame may read
  /// a picture where it lies until then.
  PictureConverter(Size size, AVPixelFormat format, AVColorSpace matrix, bool codec_copies = false);

  int SwscalePicture(const RawFrame& picture, FramePtr& converted);

  /// The same for a picture that the frame may keep. One that is in the frame's size and layout
  /// already is not copied when the codec copies it: the frame reads its planes and keeps it alive.
  int ConvertPicture(const PictureRef& picture, FramePtr& converted);

 private:
  FramePtr TakeFrame();

  Size size_;
  AVPixelFormat format_;
  AVColorSpace matrix_;
  bool codec_copies_;
  Owner<AVBufferPool, av_buffer_pool_uninit> buffers_;
  ScalerPtr scaler_;
};

}  // namespace tavrel
