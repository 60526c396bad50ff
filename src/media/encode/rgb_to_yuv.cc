#include "media/encode/rgb_to_yuv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace tavrel {
namespace {

constexpr int kShift = 16;
constexpr int kHalf = 1 << (kShift - 1);
// Chroma is taken from sums of four pixels, which carry two more bits.
constexpr int kSumBits = 2;
constexpr int kBlackLuma = 16;
constexpr int kNoChroma = 128;
constexpr double kLumaLevels = 219;
constexpr double kChromaLevels = 224;

/// The weights of red, green and blue in luma, and in the two chroma components, as fixed-point
/// numbers that take levels of 0 to 255 to the levels of limited range.
struct Weights {
  int y_r, y_g, y_b;
  int u_r, u_g, u_b;
  int v_r, v_g, v_b;
};

Weights WeightsFor(YuvMatrix matrix) {
  const ChromaWeights chroma = WeightsOf(matrix);
  // From the inverse: blue = luma + blue_u * U and red = luma + red_v * V.
  const double kr = 1 - chroma.red_v / 2;
  const double kb = 1 - chroma.blue_u / 2;
  const double kg = 1 - kr - kb;
  const auto fixed = [](double weight, double levels, int shift = kShift) {
    return static_cast<int>(std::lround(weight * levels / UINT8_MAX * (1 << shift)));
  };
  const int chroma_shift = kShift - kSumBits;
  const double u_scale = 1 / chroma.blue_u;
  const double v_scale = 1 / chroma.red_v;
  return {fixed(kr, kLumaLevels),
          fixed(kg, kLumaLevels),
          fixed(kb, kLumaLevels),
          fixed(-kr * u_scale, kChromaLevels, chroma_shift),
          fixed(-kg * u_scale, kChromaLevels, chroma_shift),
          fixed((1 - kb) * u_scale, kChromaLevels, chroma_shift),
          fixed((1 - kr) * v_scale, kChromaLevels, chroma_shift),
          fixed(-kg * v_scale, kChromaLevels, chroma_shift),
          fixed(-kb * v_scale, kChromaLevels, chroma_shift)};
}

// Mathematically every level lies inside its range, so none needs clamping.
uint8_t ToLevel(int fixed, int offset) {
  return static_cast<uint8_t>(((fixed + kHalf) >> kShift) + offset);
}

// One byte of each colour, at `shift` bits of the pixel as a little-endian word.
struct Channels {
  int red_shift;
  int blue_shift;
};

template <Channels C>
struct Pixel {
  explicit Pixel(const uint8_t* bytes) { std::memcpy(&word, bytes, sizeof word); }
  int Red() const { return static_cast<int>((word >> C.red_shift) & UINT8_MAX); }
  int Green() const { return static_cast<int>((word >> CHAR_BIT) & UINT8_MAX); }
  int Blue() const { return static_cast<int>((word >> C.blue_shift) & UINT8_MAX); }
  uint32_t word = 0;
};

// The loops are written so that the compiler can run them on vectors: plain words, no branches.
template <Channels C>
[[gnu::always_inline]] inline void LumaRow(const Weights& w, const uint8_t* pixels, int width,
                                           uint8_t* luma) {
  for (int x = 0; x < width; ++x) {
    const Pixel<C> pixel(pixels + ptrdiff_t{x} * kBytesPerPixel);
    luma[x] =
        ToLevel(w.y_r * pixel.Red() + w.y_g * pixel.Green() + w.y_b * pixel.Blue(), kBlackLuma);
  }
}

// The chroma of the mean of four pixels.
template <Channels C>
[[gnu::always_inline]] inline void Chroma(const Weights& w,
                                          const std::array<const uint8_t*, 4>& pixels, uint8_t& u,
                                          uint8_t& v) {
  int red = 0;
  int green = 0;
  int blue = 0;
  for (const uint8_t* bytes : pixels) {
    const Pixel<C> pixel(bytes);
    red += pixel.Red();
    green += pixel.Green();
    blue += pixel.Blue();
  }
  u = ToLevel(w.u_r * red + w.u_g * green + w.u_b * blue, kNoChroma);
  v = ToLevel(w.v_r * red + w.v_g * green + w.v_b * blue, kNoChroma);
}

// The chroma of two rows, which may be the same row. The last column of an odd width stands for
// both of its pair.
template <Channels C>
[[gnu::always_inline]] inline void ChromaRow(const Weights& w, const uint8_t* top,
                                             const uint8_t* bottom, int width, uint8_t* u,
                                             uint8_t* v) {
  const int pairs = width / 2;
  for (int x = 0; x < pairs; ++x) {
    const ptrdiff_t left = ptrdiff_t{x} * 2 * kBytesPerPixel;
    const ptrdiff_t right = left + kBytesPerPixel;
    Chroma<C>(w, {top + left, top + right, bottom + left, bottom + right}, u[x], v[x]);
  }
  if (width % 2 != 0) {
    const ptrdiff_t last = ptrdiff_t{width - 1} * kBytesPerPixel;
    Chroma<C>(w, {top + last, top + last, bottom + last, bottom + last}, u[pairs], v[pairs]);
  }
}

template <Channels C>
[[gnu::always_inline]] inline void Convert(ConstPixelView from, const Weights& weights,
                                           AVFrame& to) {
  const auto [width, height] = from.size;
  const auto row = [&to](int plane, int line) {
    return to.data[plane] + static_cast<ptrdiff_t>(line) * to.linesize[plane];
  };
  for (int y = 0; y < height; y += 2) {
    // The last row of an odd height stands for both of its pair.
    const int below = std::min(y + 1, height - 1);
    const uint8_t* top = from.Row(y);
    const uint8_t* bottom = from.Row(below);
    LumaRow<C>(weights, top, width, row(0, y));
    LumaRow<C>(weights, bottom, width, row(0, below));
    ChromaRow<C>(weights, top, bottom, width, row(1, y / 2), row(2, y / 2));
  }
}

template <Channels C>
void ConvertFor(ConstPixelView from, YuvMatrix matrix, AVFrame& to) {
  Convert<C>(from, WeightsFor(matrix), to);
}

constexpr Channels kRgba{0, 2 * CHAR_BIT};
constexpr Channels kBgra{2 * CHAR_BIT, 0};

// Wide vectors make it twice as fast where the processor has them. Each version takes in all of
// the loops, so that they are built for its vectors. The choice is made at the first call rather
// than by the loader, whose early resolvers the sanitizers' runtimes do not survive.
#if defined(__x86_64__)
template <Channels C>
[[gnu::target("avx2")]] void ConvertWide(ConstPixelView from, YuvMatrix matrix, AVFrame& to) {
  Convert<C>(from, WeightsFor(matrix), to);
}

bool HasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace

void RgbToI420(ConstPixelView from, KernelPixFmt fmt, YuvMatrix matrix, AVFrame& to) {
  const bool rgba = fmt == KernelPixFmt::Rgba;
#if defined(__x86_64__)
  if (HasWideVectors()) {
    return rgba ? ConvertWide<kRgba>(from, matrix, to) : ConvertWide<kBgra>(from, matrix, to);
  }
#endif
  return rgba ? ConvertFor<kRgba>(from, matrix, to) : ConvertFor<kBgra>(from, matrix, to);
}

}  // namespace tavrel
