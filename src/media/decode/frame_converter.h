#pragma once

#include "media/decode/yuv_levels.h"
#include "media/picture/picture.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Turns decoded frames of any size and format into the library's pictures. It scales bicubically,
/// and keeps its scaler and buffer for as long as the frames stay alike. An `angle` is clockwise,
/// and only quarter turns count.
class FrameConverter {
 public:
  /// Into an NV12 or planar 4:2:0 picture of limited range. YUV frames keep their colour matrix,
  /// which the picture then names.
  int ToYuv(const AVFrame& frame, int angle, Picture& target);

  /// Into B,G,R,A with straight alpha, by the colour matrix that the frame names.
  int ToBgra(const AVFrame& frame, int angle, int flip, PixelView target);

 private:
  /// All of a frame that a scaler depends on.
  struct Shape {
    Size size;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool full_range = false;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;

    bool operator==(const Shape&) const = default;
  };

  static Shape ShapeOf(const AVFrame& frame);

  /// The frame itself when it has that size and format already; null on failure.
  const AVFrame* Convert(const AVFrame& frame, Size size, AVPixelFormat format);
  bool PrepareScaler(const AVFrame& frame, const Shape& target);
  /// A frame of that shape to convert into.
  bool PrepareTarget(const Shape& target);

  Shape source_;  ///< What the scaler takes.
  ScalerPtr scaler_;
  /// The scaler's vector code writes past the end of a row, so it never gets a caller's picture.
  FramePtr scaled_;
  Picture unturned_;
  YuvLevels levels_;
};

}  // namespace tavrel
