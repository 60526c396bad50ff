#include "media/decode/frame_converter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include "media/decode/yuv_to_bgra.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

constexpr int kRowAlignment = 64;

int QuarterTurnsOnly(int angle) { return IsQuarterTurn(angle) || angle == 180 ? angle : 0; }

// From planar 4:2:0 of the target's size.
void CopyPlanes(const AVFrame& frame, Picture& target) {
  const auto [width, height] = target.size;
  uint8_t* const chroma = target.Chroma();
  if (target.fmt == KernelPixFmt::Nv12) {
    libyuv::I420ToNV12(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                       frame.data[2], frame.linesize[2], target.pixels.get(), target.pitch, chroma,
                       target.pitch, width, height);
    return;
  }
  const int half_pitch = target.pitch / 2;
  libyuv::I420Copy(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                   frame.data[2], frame.linesize[2], target.pixels.get(), target.pitch, chroma,
                   half_pitch, chroma + ptrdiff_t{half_pitch} * ((height + 1) / 2), half_pitch,
                   width, height);
}

}  // namespace

int FrameConverter::ToYuv(const AVFrame& frame, int angle, Picture& target) {
  const bool nv12 = target.fmt == KernelPixFmt::Nv12;
  if (!target || (!nv12 && target.fmt != KernelPixFmt::Yuv420p)) {
    return Fail(ErrorKind::BadArgument);
  }
  const Size size = Turned(target.size, angle);
  const AVFrame* planar = Convert(frame, size, AV_PIX_FMT_YUV420P);
  if (!planar) return Fail(ErrorKind::PictureConversion);
  target.matrix = NearestMatrix(KnownTag(planar->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED));
  if (QuarterTurnsOnly(angle) == 0) {
    CopyPlanes(*planar, target);
    return kOk;
  }
  if (unturned_.fmt != target.fmt || unturned_.size != size) {
    unturned_ = AllocPicture(target.fmt, size);
  }
  if (!unturned_) return Fail(ErrorKind::OutOfMemory);
  CopyPlanes(*planar, unturned_);
  return nv12 ? RotateNV12(unturned_, target, angle) : RotateYUV420P(unturned_, target, angle);
}

int FrameConverter::ToBgra(const AVFrame& frame, int angle, int flip, PixelView target) {
  if (IsEmpty(target)) return Fail(ErrorKind::BadArgument);
  const Size size = Turned(target.size, angle);
  const AVFrame* bgra = Convert(frame, size, AV_PIX_FMT_BGRA);
  if (!bgra) return Fail(ErrorKind::PictureConversion);
  const ConstPixelView pixels{bgra->data[0], size, bgra->linesize[0]};
  return StretchRGB32AndRotate(pixels, QuarterTurnsOnly(angle), flip, target);
}

FrameConverter::Shape FrameConverter::ShapeOf(const AVFrame& frame) {
  const Size size{frame.width, frame.height};
  if (IsRgb(FormatOf(frame))) return {size, FormatOf(frame)};
  return {size, FormatOf(frame), IsFullRange(frame),
          KnownTag(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED)};
}

const AVFrame* FrameConverter::Convert(const AVFrame& frame, Size size, AVPixelFormat format) {
  const Shape source = ShapeOf(frame);
  Shape target{size, format};
  if (!IsRgb(format)) target.matrix = source.matrix;
  if (source == target && frame.linesize[0] > 0) return &frame;
  // Between planar 4:2:0 pictures of one size only the depth and the range change, and every
  // sample has a nearest level, where the scaler dithers deeper samples and is a level off in
  // places on others.
  if (format == AV_PIX_FMT_YUV420P && source.size == size && YuvLevels::Takes(frame)) {
    if (!PrepareTarget(target)) return nullptr;
    levels_.Convert(frame, *scaled_);
    return scaled_.get();
  }
  // A picture with alpha goes to the encoder as B,G,R,A, so its colours must come back whole. The
  // scaler's quick conversion is three levels off in places and its exact one twenty times slower.
  if (format == AV_PIX_FMT_BGRA && source.size == size && HasAlpha(source.format) &&
      YuvToBgraTakes(frame)) {
    if (!PrepareTarget(target)) return nullptr;
    YuvToBgra(frame, *scaled_);
    return scaled_.get();
  }
  const bool prepared = scaler_ && source == source_ && target == ShapeOf(*scaled_);
  if (!prepared && !PrepareScaler(frame, target)) return nullptr;
  const int rows = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height,
                             scaled_->data, scaled_->linesize);
  return rows > 0 ? scaled_.get() : nullptr;
}

bool FrameConverter::PrepareTarget(const Shape& target) {
  if (scaled_ && ShapeOf(*scaled_) == target) return true;
  scaled_ = NewFrame();
  scaled_->width = target.size.width;
  scaled_->height = target.size.height;
  scaled_->format = target.format;
  scaled_->colorspace = target.matrix;
  if (av_frame_get_buffer(scaled_.get(), kRowAlignment) < 0) {
    scaled_.reset();
    return false;
  }
  return true;
}

bool FrameConverter::PrepareScaler(const AVFrame& frame, const Shape& target) {
  scaler_.reset();
  source_ = ShapeOf(frame);
  if (!PrepareTarget(target)) return false;
  // The quick way to take chroma from RGB reads pixels in pairs, and so past an odd row's end.
  const int odd_width_flag = frame.width % 2 != 0 ? SWS_FULL_CHR_H_INP : 0;
  // Between YUV formats the quick rounding is up to two levels off, and exact rounding costs
  // next to nothing; into RGB it would cost eight times the conversion.
  const int rounding_flag = IsRgb(target.format) ? 0 : SWS_ACCURATE_RND;
  scaler_ = MakeScaler(frame, *scaled_, SWS_BICUBIC | rounding_flag | odd_width_flag);
  return scaler_ != nullptr;
}

}  // namespace tavrel
