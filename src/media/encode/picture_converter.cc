#include "media/encode/picture_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
}
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>

#include <array>
#include <memory>
#include <optional>

#include "media/encode/rgb_to_yuv.h"
#include "media/picture/image_cache.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/sanitizer.h"

namespace tavrel {
namespace {

// Suits the widest vector loads of the converters and the codecs, which also read past the end.
constexpr int kAlignment = 64;
// Some codecs read whole macroblocks below the last row.
constexpr int kSpareRows = 32;

struct Planes {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  std::array<const uint8_t*, 4> data{};
  std::array<int, 4> stride{};
};

AVPixelFormat ToAvFormat(KernelPixFmt fmt) {
  switch (fmt) {
    case KernelPixFmt::Bgra:
    case KernelPixFmt::BgraPicture:
      return AV_PIX_FMT_BGRA;
    case KernelPixFmt::Rgba:
      return AV_PIX_FMT_RGBA;
    case KernelPixFmt::Nv12:
      return AV_PIX_FMT_NV12;
    case KernelPixFmt::Nv21:
      return AV_PIX_FMT_NV21;
    case KernelPixFmt::Yuv420p:
      return AV_PIX_FMT_YUV420P;
    default:
      return AV_PIX_FMT_NONE;
  }
}

bool IsRgb(AVPixelFormat format) { return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA; }

KernelPixFmt ChannelOrder(AVPixelFormat rgb) {
  return rgb == AV_PIX_FMT_RGBA ? KernelPixFmt::Rgba : KernelPixFmt::Bgra;
}

// Nothing for an unknown format, or when the picture's bytes do not hold what it claims.
std::optional<Planes> PlanesOf(const RawFrame& picture) {
  const AVPixelFormat format = ToAvFormat(picture.fmt);
  if (format == AV_PIX_FMT_NONE || !PictureBytes(picture.fmt, picture.size)) return std::nullopt;
  const bool rgb = IsRgb(format);
  const int row_bytes = rgb ? picture.size.width * kBytesPerPixel : FFALIGN(picture.size.width, 2);
  const int stride = picture.stride != 0 ? picture.stride : row_bytes;
  if (stride < row_bytes) return std::nullopt;

  const auto rows = static_cast<size_t>(picture.size.height);
  const size_t chroma_bytes = (rows + 1) / 2 * stride;
  const size_t needed = rgb ? (rows - 1) * stride + row_bytes : rows * stride + chroma_bytes;
  if (picture.data.size() < needed) return std::nullopt;

  const uint8_t* first = picture.data.data();
  if (rgb) return Planes{format, {first}, {stride}};
  const uint8_t* chroma = first + rows * stride;
  if (format != AV_PIX_FMT_YUV420P) return Planes{format, {first, chroma}, {stride, stride}};
  return Planes{
      format, {first, chroma, chroma + chroma_bytes / 2}, {stride, stride / 2, stride / 2}};
}

// A context converts RGB to BT.601 until told otherwise, in the range that its target format
// implies; telling it again costs nothing.
void UseMatrix(SwsContext& scaler, AVColorSpace matrix) {
  int* from = nullptr;
  int* to = nullptr;
  int from_range = 0;
  int to_range = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (sws_getColorspaceDetails(&scaler, &from, &from_range, &to, &to_range, &brightness, &contrast,
                               &saturation) < 0) {
    return;
  }
  const int* const coefficients = sws_getCoefficients(matrix);
  sws_setColorspaceDetails(&scaler, coefficients, from_range, coefficients, to_range, brightness,
                           contrast, saturation);
}

// The planes have the size of the frame, which is planar 4:2:0 or NV12. RGB is converted by the
// matrix itself: libyuv's BT.601 is two levels off in places and has no BT.709, and a scaler would
// blur the picture and move it sideways by up to half a pixel.
void ConvertUnscaled(const Planes& from, AVColorSpace matrix, AVFrame& to) {
  const auto& [format, data, stride] = from;
  if (IsRgb(format)) {
    return RgbToYuv({data[0], {to.width, to.height}, stride[0]}, ChannelOrder(format),
                    NearestMatrix(matrix), to);
  }
  if (to.format == AV_PIX_FMT_NV12) {
    const auto convert = [&to](auto function, auto... source) {
      function(source..., to.data[0], to.linesize[0], to.data[1], to.linesize[1], to.width,
               to.height);
    };
    switch (format) {
      case AV_PIX_FMT_NV12:
        return convert(libyuv::NV12Copy, data[0], stride[0], data[1], stride[1]);
      case AV_PIX_FMT_NV21:
        return convert(libyuv::NV21ToNV12, data[0], stride[0], data[1], stride[1]);
      default:
        return convert(libyuv::I420ToNV12, data[0], stride[0], data[1], stride[1], data[2],
                       stride[2]);
    }
  }
  const auto convert = [&to](auto function, auto... source) {
    function(source..., to.data[0], to.linesize[0], to.data[1], to.linesize[1], to.data[2],
             to.linesize[2], to.width, to.height);
  };
  switch (format) {
    case AV_PIX_FMT_NV12:
      return convert(libyuv::NV12ToI420, data[0], stride[0], data[1], stride[1]);
    case AV_PIX_FMT_NV21:
      return convert(libyuv::NV21ToI420, data[0], stride[0], data[1], stride[1]);
    default:
      return convert(libyuv::I420Copy, data[0], stride[0], data[1], stride[1], data[2], stride[2]);
  }
}

// A frame that reads the picture's planes where they lie, and keeps it until the frame is let go.
FramePtr Referring(const PictureRef& picture, const Planes& planes) {
  auto holder = std::make_unique<PictureRef>(picture);
  // The buffer owns the holder from here on, and deletes it when its last reference goes.
  const auto release = [](void* opaque, uint8_t*) { delete static_cast<PictureRef*>(opaque); };
  // FFmpeg's buffers and frames name their bytes without const; this one is marked read-only.
  auto* const pixels = const_cast<uint8_t*>(picture->pixels.get());
  FramePtr frame = NewFrame();
  frame->buf[0] =
      av_buffer_create(pixels, picture->byte_count, release, holder.get(), AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) return nullptr;
  static_cast<void>(holder.release());
  frame->format = planes.format;
  frame->width = picture->size.width;
  frame->height = picture->size.height;
  for (size_t plane = 0; plane < planes.data.size(); ++plane) {
    frame->data[plane] = const_cast<uint8_t*>(planes.data[plane]);
    frame->linesize[plane] = planes.stride[plane];
  }
  return frame;
}

}  // namespace

PictureConverter::PictureConverter(Size size, AVPixelFormat format, AVColorSpace matrix,
                                   bool codec_copies)
    : size_(size), format_(format), matrix_(matrix), codec_copies_(codec_copies) {
  const int bytes =
      av_image_get_buffer_size(format, size.width, size.height + kSpareRows, kAlignment);
  if (bytes > 0) buffers_.reset(av_buffer_pool_init(bytes, av_buffer_allocz));
  if (!buffers_) throw std::bad_alloc();
}

FramePtr PictureConverter::TakeFrame() {
  FramePtr frame = NewFrame();
  frame->buf[0] = AllocateOrEvict([this] { return av_buffer_pool_get(buffers_.get()); });
  if (!frame->buf[0]) return nullptr;
  // A recycled buffer comes back from the codec's thread through FFmpeg's pool.
  TakeUp(frame->buf[0]->data);
  frame->format = format_;
  frame->width = size_.width;
  frame->height = size_.height;
  av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format_, size_.width,
                       size_.height + kSpareRows, kAlignment);
  return frame;
}

int PictureConverter::SwscalePicture(const RawFrame& picture, FramePtr& converted) {
  const std::optional<Planes> planes = PlanesOf(picture);
  if (!planes) {
    LogError("SwscalePicture pix_fmt: %d w:%d h:%d buffer_size:%zu", static_cast<int>(picture.fmt),
             picture.size.width, picture.size.height, picture.data.size());
    return Fail(ErrorKind::BadArgument);
  }
  converted = TakeFrame();
  if (!converted) return Fail(ErrorKind::OutOfMemory);

  if (picture.size == size_ && (format_ == AV_PIX_FMT_YUV420P || format_ == AV_PIX_FMT_NV12)) {
    ConvertUnscaled(*planes, matrix_, *converted);
    return kOk;
  }
  scaler_.reset(sws_getCachedContext(scaler_.release(), picture.size.width, picture.size.height,
                                     planes->format, size_.width, size_.height, format_,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return Fail(ErrorKind::BadArgument);
  if (IsRgb(planes->format)) UseMatrix(*scaler_, matrix_);
  if (sws_scale(scaler_.get(), planes->data.data(), planes->stride.data(), 0, picture.size.height,
                converted->data, converted->linesize) < 0) {
    return Fail(ErrorKind::OutOfMemory);
  }
  return kOk;
}

int PictureConverter::ConvertPicture(const PictureRef& picture, FramePtr& converted) {
  const RawFrame raw = AsRawFrame(*picture);
  const std::optional<Planes> planes = PlanesOf(raw);
  if (codec_copies_ && planes && planes->format == format_ && picture->size == size_) {
    converted = Referring(picture, *planes);
    return converted ? kOk : Fail(ErrorKind::OutOfMemory);
  }
  return SwscalePicture(raw, converted);
}

}  // namespace tavrel
