/*
 * Brings planar 4:2:0 YUV frames to 8-bit limited range, one plane at a time. BitsOf is the gate:
 * Takes asks it whether a frame qualifies, and Convert relies on that answer when it asks again
 * for the depth. Deep limited samples are rounded by a shift, while the others go through two
 * tables that are rebuilt when depth or range differs from the last call. Those tables are shared
 * state, so one object must not convert on two threads at once.
 */
#include "media/decode/yuv_levels.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media/picture/yuv_matrix.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

constexpr int kBits = 8;

// Bits a sample, or 0 for any other format.
int BitsOf(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  constexpr uint64_t kOther = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                              AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                              AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_FLOAT;
  if (!desc || (desc->flags & kOther) != 0 || (desc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0 ||
      desc->nb_components != 3 || desc->log2_chroma_w != 1 || desc->log2_chroma_h != 1) {
    return 0;
  }
  const int bits = desc->comp[0].depth;
  // NV12 passes the test above but fails here, because its U and V share a plane and so have a
  // step of 2; P010 fails by its shift.
  for (const AVComponentDescriptor& component : desc->comp) {
    if (&component - desc->comp >= desc->nb_components) break;
    if (component.depth != bits || component.shift != 0 || component.offset != 0 ||
        component.step != (bits > kBits ? 2 : 1)) {
      return 0;
    }
  }
  return bits >= kBits && bits <= 16 ? bits : 0;
}

// The clamp matters at the top: a limited 10-bit 1023 is 1023 / 4 = 255.75, which rounds to 256
// and would wrap to 0.
uint8_t ToLevel(double level) {
  return static_cast<uint8_t>(std::clamp<long>(std::lround(level), 0, UINT8_MAX));
}

template <typename Sample>
void ConvertPlane(const uint8_t* from, int from_stride, uint8_t* to, int to_stride, int width,
                  int height, const std::vector<uint8_t>& levels) {
  // A 10-bit sample is stored in 16 bits, so a stray value above 1023 would index past the table's
  // 1024 entries.
  const Sample last = static_cast<Sample>(levels.size() - 1);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const Sample*>(from + ptrdiff_t{y} * from_stride);
    uint8_t* out = to + ptrdiff_t{y} * to_stride;
    for (int x = 0; x < width; ++x) out[x] = levels[std::min(row[x], last)];
  }
}

// A deeper limited range keeps each level where 8 bits have it, times the values a level, so
// rounding off the low bits is all it takes; the loop runs on vectors, where a table would not.
void DropBits(const uint8_t* from, int from_stride, uint8_t* to, int to_stride, int width,
              int height, int bits) {
  // For 10 bits, shift is 2, half is 2 and most is 1021, so 1023 becomes (1021 + 2) >> 2 = 255 and
  // not 256. At 16 bits the largest sum is 65407 + 128 = 65535, which still fits 16 bits. The
  // depth must exceed 8, or half would need a negative shift.
  const int shift = bits - kBits;
  const auto half = static_cast<uint16_t>(1 << (shift - 1));
  const auto most = static_cast<uint16_t>((UINT8_MAX << shift) + half - 1);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(from + ptrdiff_t{y} * from_stride);
    uint8_t* out = to + ptrdiff_t{y} * to_stride;
    for (int x = 0; x < width; ++x) {
      out[x] = static_cast<uint8_t>((std::min(row[x], most) + half) >> shift);
    }
  }
}

}  // namespace

bool YuvLevels::Takes(const AVFrame& frame) { return BitsOf(FormatOf(frame)) != 0; }

void YuvLevels::Convert(const AVFrame& from, AVFrame& to) {
  const int bits = BitsOf(FormatOf(from));
  const bool full_range = IsFullRange(from);
  // No frame that Takes accepts has 0 bits, so the first call builds the tables.
  if (bits != bits_ || full_range != full_range_) {
    bits_ = bits;
    full_range_ = full_range;
    const int values = 1 << bits;
    luma_.resize(values);
    chroma_.resize(values);
    // A full range spreads its levels over all of its values; a limited one keeps them where
    // eight bits would have them, times the values a level.
    const double top = values - 1;
    const int middle = values / 2;
    const double per_level = values >> kBits;
    for (int value = 0; value < values; ++value) {
      luma_[value] = ToLevel(full_range ? kLimitedBlack + kLimitedLumaLevels * value / top
                                        : value / per_level);
      // Full-range chroma is scaled about its middle, so that 512 in 10 bits gives exactly
      // kNoChroma and grey stays grey.
      chroma_[value] =
          ToLevel(full_range ? kNoChroma + kLimitedChromaLevels * (value - middle) / top
                             : value / per_level);
    }
  }
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma sizes round up: a luma row of 5 samples has 3 of chroma.
    const int shift = plane == 0 ? 0 : 1;
    const int width = (from.width + shift) >> shift;
    const int height = (from.height + shift) >> shift;
    const std::vector<uint8_t>& levels = plane == 0 ? luma_ : chroma_;
    if (bits > kBits && !full_range) {
      DropBits(from.data[plane], from.linesize[plane], to.data[plane], to.linesize[plane], width,
               height, bits);
    } else if (bits > kBits) {
      ConvertPlane<uint16_t>(from.data[plane], from.linesize[plane], to.data[plane],
                             to.linesize[plane], width, height, levels);
    } else {
      ConvertPlane<uint8_t>(from.data[plane], from.linesize[plane], to.data[plane],
                            to.linesize[plane], width, height, levels);
    }
  }
}

}  // namespace tavrel
