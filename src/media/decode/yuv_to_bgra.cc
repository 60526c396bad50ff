#include "media/decode/yuv_to_bgra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "media/picture/picture.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

// Weights of 13 bits fit the 16-bit lanes of the vector multiply, and move no component by more
// than 0.03 of a level.
constexpr int kShift = 13;

/// The fixed-point weights of luma and chroma in each component, and what each adds besides: half
/// a level, less the weighted offsets of black and of chroma.
struct Weights {
  int luma = 0;
  int blue_u = 0;
  int green_u = 0;
  int green_v = 0;
  int red_v = 0;
  int blue = 0;
  int green = 0;
  int red = 0;
};

Weights WeightsFor(const AVFrame& frame) {
  const ChromaWeights chroma =
      WeightsOf(NearestMatrix(KnownTag(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED)));
  const bool full_range = IsFullRange(frame);
  const double luma_scale = full_range ? 1 : UINT8_MAX / kLimitedLumaLevels;
  const double chroma_scale = full_range ? 1 : UINT8_MAX / kLimitedChromaLevels;
  const auto fixed = [](double weight) {
    return static_cast<int>(std::lround(weight * (1 << kShift)));
  };
  Weights w{fixed(luma_scale), fixed(chroma.blue_u * chroma_scale),
            fixed(chroma.green_u * chroma_scale), fixed(chroma.green_v * chroma_scale),
            fixed(chroma.red_v * chroma_scale)};
  const int base = (1 << (kShift - 1)) - w.luma * (full_range ? 0 : kLimitedBlack);
  w.blue = base - w.blue_u * kNoChroma;
  w.green = base - (w.green_u + w.green_v) * kNoChroma;
  w.red = base - w.red_v * kNoChroma;
  return w;
}

uint8_t Clamped(int fixed) {
  return static_cast<uint8_t>(std::clamp(fixed >> kShift, 0, int{UINT8_MAX}));
}

struct Rows {
  const uint8_t* luma;
  const uint8_t* u;
  const uint8_t* v;
  const uint8_t* alpha;  ///< Null where the frame has none.
  uint8_t* out;
};

void PortableColumns(const Weights& w, const Rows& rows, int first, int width) {
  for (int x = first; x < width; ++x) {
    const int luma = w.luma * rows.luma[x];
    const int u = rows.u[x / 2];
    const int v = rows.v[x / 2];
    uint8_t* pixel = rows.out + ptrdiff_t{x} * kBytesPerPixel;
    pixel[0] = Clamped(luma + w.blue_u * u + w.blue);
    pixel[1] = Clamped(luma + w.green_u * u + w.green_v * v + w.green);
    pixel[2] = Clamped(luma + w.red_v * v + w.red);
    pixel[3] = rows.alpha ? rows.alpha[x] : UINT8_MAX;
  }
}

void PortableRow(const Weights& w, const Rows& rows, int width) {
  PortableColumns(w, rows, 0, width);
}

#if defined(__x86_64__)
#define TAVREL_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// A weight for the low half of each 32-bit lane and one for the high half.
TAVREL_WIDE __m256i Pair(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>(
      static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

TAVREL_WIDE __m128i Four(const uint8_t* bytes) {
  int32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return _mm_cvtsi32_si128(word);
}

TAVREL_WIDE __m256i Component(__m256i luma, __m256i chroma, __m256i weights, __m256i offset) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(luma, _mm256_madd_epi16(chroma, weights)), offset), kShift);
}

/// Eight pixels a step, a 32-bit lane each, with luma in the low half of a lane and chroma as a
/// pair of halves: the same levels as the portable loop.
[[gnu::target("avx2")]] void WideRow(const Weights& w, const Rows& rows, int width) {
  const __m256i luma_weight = Pair(w.luma, 0);
  const __m256i blue_weights = Pair(w.blue_u, 0);
  const __m256i green_weights = Pair(w.green_u, w.green_v);
  const __m256i red_weights = Pair(0, w.red_v);
  const __m256i blue = _mm256_set1_epi32(w.blue);
  const __m256i green = _mm256_set1_epi32(w.green);
  const __m256i red = _mm256_set1_epi32(w.red);
  const __m256i opaque = _mm256_set1_epi32(UINT8_MAX);
  // U and V in turn, each for two pixels.
  const __m128i twice = _mm_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7);
  // Of blue, green, red and alpha for four pixels each: the pixels' bytes in turn.
  const __m256i interleave = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i luma = _mm256_madd_epi16(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.luma + x))),
        luma_weight);
    const __m256i chroma = _mm256_cvtepu8_epi16(
        _mm_shuffle_epi8(_mm_unpacklo_epi8(Four(rows.u + x / 2), Four(rows.v + x / 2)), twice));
    const __m256i alpha = rows.alpha ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                           reinterpret_cast<const __m128i*>(rows.alpha + x)))
                                     : opaque;
    // Blue, green, red and alpha of pixels 0-3 | 4-7.
    const __m256i planes =
        _mm256_packus_epi16(_mm256_packs_epi32(Component(luma, chroma, blue_weights, blue),
                                               Component(luma, chroma, green_weights, green)),
                            _mm256_packs_epi32(Component(luma, chroma, red_weights, red), alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.out + ptrdiff_t{x} * kBytesPerPixel),
                        _mm256_shuffle_epi8(planes, interleave));
  }
  PortableColumns(w, rows, x, width);
}

#undef TAVREL_WIDE
#endif

}  // namespace

bool YuvToBgraTakes(const AVFrame& frame) {
  const AVPixelFormat format = FormatOf(frame);
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ||
         format == AV_PIX_FMT_YUVA420P;
}

void YuvToBgra(const AVFrame& from, AVFrame& to, Vectors vectors) {
  const Weights w = WeightsFor(from);
  const bool alpha = FormatOf(from) == AV_PIX_FMT_YUVA420P;
  auto* row = PortableRow;
#if defined(__x86_64__)
  if (UsesWideVectors(vectors)) row = WideRow;
#endif
  for (int y = 0; y < from.height; ++y) {
    const auto line = [&from, y](int plane) {
      const int at = plane == 1 || plane == 2 ? y / 2 : y;
      return from.data[plane] + ptrdiff_t{at} * from.linesize[plane];
    };
    row(w,
        {line(0), line(1), line(2), alpha ? line(3) : nullptr,
         to.data[0] + ptrdiff_t{y} * to.linesize[0]},
        from.width);
  }
}

}  // namespace tavrel
