#include "media/decode/frame_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include "media/decode/stream_reader.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"

namespace tavrel {
namespace {

constexpr int kRowAlignment = 64;

int QuarterTurnsOnly(int angle) { return IsQuarterTurn(angle) || angle == 180 ? angle : 0; }

bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && (description->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

/// From planar 4:2:0 of the target's size.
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
  const AVFrame* planar = Convert(frame, {size, AV_PIX_FMT_YUV420P});
  if (!planar) return Fail(ErrorKind::PictureConversion);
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
  const AVFrame* bgra = Convert(frame, {size, AV_PIX_FMT_BGRA});
  if (!bgra) return Fail(ErrorKind::PictureConversion);
  const ConstPixelView pixels{bgra->data[0], size, bgra->linesize[0]};
  return StretchRGB32AndRotate(pixels, QuarterTurnsOnly(angle), flip, target);
}

const AVFrame* FrameConverter::Convert(const AVFrame& frame, const Shape& shape) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const bool yuv = !IsRgb(format);
  const Conversion wanted{
      .from = {{frame.width, frame.height}, format, yuv && frame.color_range == AVCOL_RANGE_JPEG},
      .to = shape,
      .matrix = yuv ? frame.colorspace : AVCOL_SPC_UNSPECIFIED};
  if (wanted.from == shape && frame.linesize[0] > 0) return &frame;
  if ((!scaler_ || wanted != conversion_) && !Prepare(wanted)) return nullptr;
  const int rows = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height,
                             scaled_->data, scaled_->linesize);
  return rows > 0 ? scaled_.get() : nullptr;
}

bool FrameConverter::Prepare(const Conversion& conversion) {
  const auto& [from, to, matrix] = conversion;
  scaler_.reset();
  scaled_ = NewFrame();
  scaled_->width = to.size.width;
  scaled_->height = to.size.height;
  scaled_->format = to.format;
  ScalerPtr scaler(sws_alloc_context());
  if (!scaler || av_frame_get_buffer(scaled_.get(), kRowAlignment) < 0) return false;

  // The range is set before the scaler is initialised, or it may settle on a plain copy.
  const std::pair<const char*, int> options[] = {
      {"srcw", from.size.width},      {"srch", from.size.height}, {"src_format", from.format},
      {"src_range", from.full_range}, {"dstw", to.size.width},    {"dsth", to.size.height},
      {"dst_format", to.format},      {"sws_flags", SWS_BICUBIC}};
  for (const auto& [name, value] : options) av_opt_set_int(scaler.get(), name, value, 0);
  if (sws_init_context(scaler.get(), nullptr, nullptr) < 0) return false;
  if (IsRgb(to.format) && matrix != AVCOL_SPC_UNSPECIFIED) {
    constexpr int kUnity = 1 << 16;
    const int* table = sws_getCoefficients(matrix);
    sws_setColorspaceDetails(scaler.get(), table, from.full_range, table, 0, 0, kUnity, kUnity);
  }
  scaler_ = std::move(scaler);
  conversion_ = conversion;
  return true;
}

}  // namespace tavrel
