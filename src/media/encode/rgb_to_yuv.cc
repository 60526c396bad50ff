#include "media/encode/rgb_to_yuv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "media/picture/yuv_matrix.h"

namespace tavrel {
namespace {

// The weights are fixed-point numbers of 15 bits, which fit the 16-bit lanes of the vector
// multiply; rounded to that, no level moves by more than 0.02 of a step. Chroma is taken from
// sums of four pixels, which carry two more bits.
constexpr int kLumaShift = 15;
constexpr int kChromaShift = kLumaShift + 2;
constexpr int kAlpha = 3;

/// What each byte of a pixel weighs in a component, in the pixel's own byte order. Alpha is taken
/// as opaque, and its weight is the component's offset and half a step, for rounding to the
/// nearest level: so the multiply adds them, to within 0.004 of a step.
using ByteWeights = std::array<int16_t, kBytesPerPixel>;

struct Weights {
  ByteWeights luma;
  ByteWeights u;
  ByteWeights v;
};

Weights WeightsFor(YuvMatrix matrix, KernelPixFmt fmt) {
  const ChromaWeights chroma = WeightsOf(matrix);
  // From the inverse: blue = luma + blue_u * U and red = luma + red_v * V.
  const double kr = 1 - chroma.red_v / 2;
  const double kb = 1 - chroma.blue_u / 2;
  const double kg = 1 - kr - kb;
  const double u_scale = 1 / chroma.blue_u;
  const double v_scale = 1 / chroma.red_v;
  const bool rgba = fmt == KernelPixFmt::Rgba;
  const auto weights = [rgba](double red, double green, double blue, double levels, int offset,
                              int shift) {
    const auto fixed = [levels](double weight) {
      return static_cast<int16_t>(std::lround(weight * levels / UINT8_MAX * (1 << kLumaShift)));
    };
    // Chroma is weighed over four alphas.
    const int alphas = 1 << (shift - kLumaShift);
    const auto bias =
        static_cast<int16_t>(std::lround((offset + 0.5) * (1 << shift) / (UINT8_MAX * alphas)));
    return rgba ? ByteWeights{fixed(red), fixed(green), fixed(blue), bias}
                : ByteWeights{fixed(blue), fixed(green), fixed(red), bias};
  };
  return {weights(kr, kg, kb, kLimitedLumaLevels, kLimitedBlack, kLumaShift),
          weights(-kr * u_scale, -kg * u_scale, (1 - kb) * u_scale, kLimitedChromaLevels, kNoChroma,
                  kChromaShift),
          weights((1 - kr) * v_scale, -kg * v_scale, -kb * v_scale, kLimitedChromaLevels, kNoChroma,
                  kChromaShift)};
}

// Mathematically every level lies inside its range, so none needs clamping.
template <int kShift>
uint8_t Level(const ByteWeights& weights, const std::array<int, kBytesPerPixel>& values) {
  int sum = 0;
  for (int i = 0; i < kBytesPerPixel; ++i) sum += weights[i] * values[i];
  return static_cast<uint8_t>(sum >> kShift);
}

std::array<int, kBytesPerPixel> Opaque(const uint8_t* pixel) {
  std::array<int, kBytesPerPixel> bytes = {pixel[0], pixel[1], pixel[2], pixel[3]};
  bytes[kAlpha] = UINT8_MAX;
  return bytes;
}

/// Where a row of chroma goes: two planes, or one in which U and V take turns.
struct ChromaRow {
  uint8_t* u;
  uint8_t* v;
  int step;  ///< Bytes from one sample of a plane to the next.
};

// The columns from `first` on, of two rows that may be the same row. The last column of an odd
// width stands for both of its pair. `first` is even.
void PortableColumns(const Weights& w, const uint8_t* top, const uint8_t* bottom, int first,
                     int width, uint8_t* top_luma, uint8_t* bottom_luma, ChromaRow chroma) {
  for (int x = first; x < width; ++x) {
    const ptrdiff_t at = ptrdiff_t{x} * kBytesPerPixel;
    top_luma[x] = Level<kLumaShift>(w.luma, Opaque(top + at));
    bottom_luma[x] = Level<kLumaShift>(w.luma, Opaque(bottom + at));
  }
  for (int x = first; x < width; x += 2) {
    const ptrdiff_t left = ptrdiff_t{x} * kBytesPerPixel;
    const ptrdiff_t right = x + 1 < width ? left + kBytesPerPixel : left;
    std::array<int, kBytesPerPixel> sums{};
    for (const uint8_t* pixel : {top + left, top + right, bottom + left, bottom + right}) {
      const std::array<int, kBytesPerPixel> bytes = Opaque(pixel);
      for (int i = 0; i < kBytesPerPixel; ++i) sums[i] += bytes[i];
    }
    const ptrdiff_t at = ptrdiff_t{x / 2} * chroma.step;
    chroma.u[at] = Level<kChromaShift>(w.u, sums);
    chroma.v[at] = Level<kChromaShift>(w.v, sums);
  }
}

void PortableRows(const Weights& w, const uint8_t* top, const uint8_t* bottom, int width,
                  uint8_t* top_luma, uint8_t* bottom_luma, ChromaRow chroma) {
  PortableColumns(w, top, bottom, 0, width, top_luma, bottom_luma, chroma);
}

#if defined(__x86_64__)
#define TAVREL_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// Two pairs of weights, repeated.
TAVREL_WIDE __m256i Pairs(int16_t first, int16_t second, int16_t third, int16_t fourth) {
  return _mm256_setr_epi16(first, second, third, fourth, first, second, third, fourth, first,
                           second, third, fourth, first, second, third, fourth);
}

/// Eight pixels with their bytes 0 and 2 in the 16-bit halves of one 32-bit lane a pixel, and
/// bytes 1 and 3 in those of another: masks and shifts in place of shuffles, so that each lane
/// stays one pixel, in order.
struct Spread {
  __m256i even;
  __m256i odd;
};

TAVREL_WIDE Spread Load(const uint8_t* row, int x) {
  const __m256i opaque = _mm256_or_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ptrdiff_t{x} * kBytesPerPixel)),
      _mm256_set1_epi32(static_cast<int>(0xFF000000)));
  return {_mm256_and_si256(opaque, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(opaque, 8)};
}

// The weights of a spread, and the shift that takes their sums to levels.
template <int kShift>
struct SpreadWeights {
  __m256i even;
  __m256i odd;
};

template <int kShift>
TAVREL_WIDE __m256i Weigh(Spread bytes, SpreadWeights<kShift> weights) {
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(bytes.even, weights.even),
                                            _mm256_madd_epi16(bytes.odd, weights.odd)),
                           kShift);
}

// The sums of each two by two pixels, in both 32-bit lanes of the block's pair of lanes.
TAVREL_WIDE __m256i BlockSums(__m256i top, __m256i bottom) {
  const __m256i columns = _mm256_add_epi16(top, bottom);
  return _mm256_add_epi16(columns, _mm256_shuffle_epi32(columns, _MM_SHUFFLE(2, 3, 0, 1)));
}

TAVREL_WIDE Spread BlockSums(Spread top, Spread bottom) {
  return {BlockSums(top.even, bottom.even), BlockSums(top.odd, bottom.odd)};
}

struct WideWeights {
  SpreadWeights<kLumaShift> luma;
  // A block's U from its first 32-bit lane, its V from its second.
  SpreadWeights<kChromaShift> chroma;
};

TAVREL_WIDE WideWeights Widen(const Weights& w) {
  return {{Pairs(w.luma[0], w.luma[2], w.luma[0], w.luma[2]),
           Pairs(w.luma[1], w.luma[3], w.luma[1], w.luma[3])},
          {Pairs(w.u[0], w.u[2], w.v[0], w.v[2]), Pairs(w.u[1], w.u[3], w.v[1], w.v[3])}};
}

/// Sixteen pixels of a row: their luma, and with the row below, their eight blocks' U and V.
struct Sixteen {
  // Pixels 0-3, 8-11 | 4-7, 12-15, 16 bits each.
  __m256i luma;
  // U0 V0 U1 V1 U4 V4 U5 V5 | U2 V2 U3 V3 U6 V6 U7 V7, 16 bits each.
  __m256i chroma;
};

TAVREL_WIDE std::pair<Sixteen, Sixteen> Convert(const WideWeights& w, const uint8_t* top,
                                                const uint8_t* bottom, int x) {
  const Spread top_left = Load(top, x);
  const Spread top_right = Load(top, x + 8);
  const Spread bottom_left = Load(bottom, x);
  const Spread bottom_right = Load(bottom, x + 8);
  const __m256i chroma = _mm256_packs_epi32(Weigh(BlockSums(top_left, bottom_left), w.chroma),
                                            Weigh(BlockSums(top_right, bottom_right), w.chroma));
  return {{_mm256_packs_epi32(Weigh(top_left, w.luma), Weigh(top_right, w.luma)), chroma},
          {_mm256_packs_epi32(Weigh(bottom_left, w.luma), Weigh(bottom_right, w.luma)), chroma}};
}

TAVREL_WIDE void Store(__m128i bytes, uint8_t* to) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

TAVREL_WIDE void StoreHalf(__m128i bytes, uint8_t* to) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
}

struct UV {
  __m128i u;
  __m128i v;
};

// Each half holds its U bytes in pairs, then its V bytes, the first half's pairs before the
// second's in the row.
TAVREL_WIDE UV Planes(__m256i halves) {
  const __m128i first = _mm256_castsi256_si128(halves);
  const __m128i second = _mm256_extracti128_si256(halves, 1);
  return {_mm_unpacklo_epi16(first, second), _mm_unpackhi_epi16(first, second)};
}

/// Thirty-two columns of two rows a step, sixteen at the end where they fit, and then the
/// portable loop, with luma and chroma from the same loads and every sum exact in 16 or 32 bits:
/// the same levels as the portable loop.
[[gnu::target("avx2")]] void WideColumns(const Weights& weights, const uint8_t* top,
                                         const uint8_t* bottom, int width, uint8_t* top_luma,
                                         uint8_t* bottom_luma, ChromaRow chroma) {
  const bool interleaved = chroma.step == 2;
  const WideWeights w = Widen(weights);
  // Packing works within each half of a vector; this puts its quarters back in order.
  const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // Of U and V bytes in turn: the Us of each half, then its Vs.
  const __m256i apart = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const auto [top_first, bottom_first] = Convert(w, top, bottom, x);
    const auto [top_second, bottom_second] = Convert(w, top, bottom, x + 16);
    const __m256i top_row = _mm256_packus_epi16(top_first.luma, top_second.luma);
    const __m256i bottom_row = _mm256_packus_epi16(bottom_first.luma, bottom_second.luma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(top_luma + x),
                        _mm256_permutevar8x32_epi32(top_row, in_order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bottom_luma + x),
                        _mm256_permutevar8x32_epi32(bottom_row, in_order));
    // U0 V0 U1 V1 U4 V4 U5 V5 U8 V8 ... | U2 V2 U3 V3 U6 V6 U7 V7 U10 V10 ...
    const __m256i pairs = _mm256_packus_epi16(top_first.chroma, top_second.chroma);
    if (interleaved) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(chroma.u + x),
                          _mm256_permutevar8x32_epi32(pairs, in_order));
    } else {
      const auto [us, vs] = Planes(_mm256_shuffle_epi8(pairs, apart));
      Store(us, chroma.u + x / 2);
      Store(vs, chroma.v + x / 2);
    }
  }
  if (x + 16 <= width) {
    const auto [top_half, bottom_half] = Convert(w, top, bottom, x);
    const __m256i rows =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(top_half.luma, bottom_half.luma), in_order);
    Store(_mm256_castsi256_si128(rows), top_luma + x);
    Store(_mm256_extracti128_si256(rows, 1), bottom_luma + x);
    const __m256i pairs = _mm256_packus_epi16(top_half.chroma, top_half.chroma);
    if (interleaved) {
      Store(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pairs, in_order)), chroma.u + x);
    } else {
      const auto [us, vs] = Planes(_mm256_shuffle_epi8(pairs, apart));
      StoreHalf(us, chroma.u + x / 2);
      StoreHalf(vs, chroma.v + x / 2);
    }
    x += 16;
  }
  PortableColumns(weights, top, bottom, x, width, top_luma, bottom_luma, chroma);
}

#undef TAVREL_WIDE
#endif

}  // namespace

void RgbToYuv(ConstPixelView from, KernelPixFmt fmt, YuvMatrix matrix, AVFrame& to,
              Vectors vectors) {
  const Weights weights = WeightsFor(matrix, fmt);
  auto* columns = PortableRows;
#if defined(__x86_64__)
  if (UsesWideVectors(vectors)) columns = WideColumns;
#endif
  const bool interleaved = to.format == AV_PIX_FMT_NV12;
  const auto [width, height] = from.size;
  const auto row = [&to](int plane, int line) {
    return to.data[plane] + static_cast<ptrdiff_t>(line) * to.linesize[plane];
  };
  for (int y = 0; y < height; y += 2) {
    // The last row of an odd height stands for both of its pair.
    const int below = std::min(y + 1, height - 1);
    const ChromaRow chroma = interleaved ? ChromaRow{row(1, y / 2), row(1, y / 2) + 1, 2}
                                         : ChromaRow{row(1, y / 2), row(2, y / 2), 1};
    columns(weights, from.Row(y), from.Row(below), width, row(0, y), row(0, below), chroma);
  }
}

}  // namespace tavrel
