/*
 * Sets up FFmpeg's software scaler from the size, format, range and colour matrix of two sample
 * frames, without touching their pixels. The format helpers split what FFmpeg may mix: a YUVJ
 * format is turned into its plain twin, and its full range is passed on separately.
 */
#include "platform/scaler.h"

#include <utility>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/log.h"

namespace tavrel {
namespace {

// The scaler wants the range apart from the format.
AVPixelFormat WithoutRange(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    default:
      return format;
  }
}

// True if at least one of `flags` is set, and false for a format that FFmpeg does not know.
bool HasAnyFlag(AVPixelFormat format, uint64_t flags) {
  const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
  return description && (description->flags & flags);
}

}  // namespace

bool IsRgb(AVPixelFormat format) {
  return HasAnyFlag(format, AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL);
}

bool HasAlpha(AVPixelFormat format) { return HasAnyFlag(format, AV_PIX_FMT_FLAG_ALPHA); }

// Full range has three signs, and one is enough: the frame's tag, a format of one or two
// components, or a YUVJ format, which is one that WithoutRange changes.
bool IsFullRange(const AVFrame& frame) {
  const bool is_grey = av_pix_fmt_desc_get(FormatOf(frame))->nb_components <= 2;
  return KnownTag(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED) == AVCOL_RANGE_JPEG ||
         is_grey || WithoutRange(FormatOf(frame)) != FormatOf(frame);
}

ScalerPtr MakeScaler(const AVFrame& source, const AVFrame& target, int flags) {
  CaptureFfmpegLog();
  ScalerPtr scaler(sws_alloc_context());
  if (!scaler) return nullptr;
  // The ranges must be known before the scaler picks its routines.
  const std::pair<const char*, int> options[] = {
      {"srcw", source.width},
      {"srch", source.height},
      {"src_format", WithoutRange(FormatOf(source))},
      {"src_range", IsFullRange(source)},
      {"dstw", target.width},
      {"dsth", target.height},
      {"dst_format", WithoutRange(FormatOf(target))},
      {"dst_range", IsFullRange(target)},
      {"sws_flags", flags},
  };
  // The options must be in place before sws_init_context, which builds the scaler from them.
  for (const auto& [name, value] : options) av_opt_set_int(scaler.get(), name, value, 0);
  if (sws_init_context(scaler.get(), nullptr, nullptr) < 0) return nullptr;

  // Contrast and saturation are 16.16 fixed-point numbers, in which 1 << 16 is 1.0; the 0 before
  // them is the brightness.
  constexpr int kUnchanged = 1 << 16;
  const auto coefficients = [](const AVFrame& frame) {
    return sws_getCoefficients(KnownTag(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED));
  };
  sws_setColorspaceDetails(scaler.get(), coefficients(source), IsFullRange(source),
                           coefficients(target), IsFullRange(target), 0, kUnchanged, kUnchanged);
  return scaler;
}

}  // namespace tavrel
