// The pixel operations that change a picture's colours.

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int kBlurRadius = 10;
// The pixel itself and kBlurRadius neighbours on each side.
constexpr int kBlurTaps = 2 * kBlurRadius + 1;

constexpr int kMaxPremultiplyThreads = 8;
constexpr int64_t kPixelsWorthAThread = 250'000;

// Keeps a running sum for each channel, alpha included, so the cost of a pixel does not depend on
// the radius. `from` is read again behind the pixel being written, which is why the rows must not
// overlap.
void BlurRow(const uint8_t* from, uint8_t* to, int width) {
  const auto pixel = [&](int x) {
    // Positions beyond the row repeat its edge pixel, so the divisor stays kBlurTaps everywhere
    // and the edges do not darken.
    return from + static_cast<ptrdiff_t>(std::clamp(x, 0, width - 1)) * kBytesPerPixel;
  };
  std::array<unsigned, kBytesPerPixel> sums{};
  for (int x = -kBlurRadius; x <= kBlurRadius; ++x) {
    for (int i = 0; i < kBytesPerPixel; ++i) sums[i] += pixel(x)[i];
  }
  for (int x = 0; x < width; ++x, to += kBytesPerPixel) {
    const uint8_t* entering = pixel(x + kBlurRadius + 1);
    const uint8_t* leaving = pixel(x - kBlurRadius);
    for (int i = 0; i < kBytesPerPixel; ++i) {
      to[i] = static_cast<uint8_t>(sums[i] / kBlurTaps);
      sums[i] = sums[i] + entering[i] - leaving[i];
    }
  }
}

// One colour above its alpha proves that the alpha is straight. An opaque picture passes as
// premultiplied, which is harmless, as multiplying by 255 / 255 changes nothing.
bool LooksPremultiplied(ConstPixelView picture) {
  for (int y = 0; y < picture.size.height; ++y) {
    const uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < picture.size.width; ++x, pixel += kBytesPerPixel) {
      if (std::max({pixel[0], pixel[1], pixel[2]}) > pixel[kAlphaByte]) return false;
    }
  }
  return true;
}

void PremultiplyRows(PixelView picture, int first_row, int end_row) {
  for (int y = first_row; y < end_row; ++y) {
    uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < picture.size.width; ++x, pixel += kBytesPerPixel) {
      const unsigned alpha = pixel[kAlphaByte];
      for (int i = 0; i < kAlphaByte; ++i) {
        // Rounding down keeps each colour at or below its alpha (200 at alpha 128 becomes 100), so
        // a second PremultiplyRGB32 leaves the picture alone.
        pixel[i] = static_cast<uint8_t>(pixel[i] * alpha / kOpaque);
      }
    }
  }
}

void PremultiplyThreadProc(PixelView picture, int first_row, int end_row) {
  NameThisThread("Premultiply");
  PremultiplyRows(picture, first_row, end_row);
}

// libyuv's constants for BT.709 and BT.2020 cap the weight of U, which costs full blue 12 levels.
void ConvertNv12ByItsMatrix(const Picture& source, PixelView target) {
  constexpr int kShift = 16;
  constexpr int kBlackLuma = 16;
  constexpr int kNoChroma = 128;
  // Stretches luma 16 to 235 over 0 to 255 in 16.16 fixed point; the chroma gain does the same for
  // its span of 224.
  constexpr int kLumaGain = (UINT8_MAX << kShift) / 219;
  constexpr float kChromaGain = (UINT8_MAX << kShift) / 224.0F;
  const ChromaWeights weights = WeightsOf(source.matrix);
  const auto red_v = static_cast<int>(weights.red_v * kChromaGain);
  const auto green_u = static_cast<int>(weights.green_u * kChromaGain);
  const auto green_v = static_cast<int>(weights.green_v * kChromaGain);
  const auto blue_u = static_cast<int>(weights.blue_u * kChromaGain);
  const auto to_byte = [](int level) {
    // Adds a half to round to nearest, then clamps, since sums of luma and chroma can fall outside
    // a byte.
    return static_cast<uint8_t>(std::clamp((level + (1 << kShift) / 2) >> kShift, 0, UINT8_MAX));
  };

  const auto [width, height] = source.size;
  for (int y = 0; y < height; ++y) {
    const uint8_t* lumas = source.View().Row(y);
    // Two rows of luma share one row of chroma.
    const uint8_t* chromas = source.Chroma() + ptrdiff_t{source.pitch} * (y / 2);
    uint8_t* pixel = target.Row(y);
    for (int x = 0; x < width; ++x, pixel += kBytesPerPixel) {
      const int luma = (lumas[x] - kBlackLuma) * kLumaGain;
      // Two neighbouring pixels share a U,V pair: x = 4 and x = 5 both read bytes 4 and 5. With an
      // odd width the last pixel reads one byte past the width, so the chroma row must hold a
      // whole pair there.
      const int u = chromas[x & ~1] - kNoChroma;
      const int v = chromas[x | 1] - kNoChroma;
      pixel[0] = to_byte(luma + blue_u * u);
      pixel[1] = to_byte(luma + green_u * u + green_v * v);
      pixel[2] = to_byte(luma + red_v * v);
      pixel[kAlphaByte] = kOpaque;
    }
  }
}

}  // namespace

int HorizontalBoxBlurRGB32(ConstPixelView source, PixelView target) {
  if (IsEmpty(source) || IsEmpty(target)) return kOk;
  if (source.size != target.size) return Fail(ErrorKind::BadArgument);
  for (int y = 0; y < source.size.height; ++y) {
    BlurRow(source.Row(y), target.Row(y), source.size.width);
  }
  return kOk;
}

int PremultiplyRGB32(PixelView picture) {
  if (IsEmpty(picture) || LooksPremultiplied(picture)) return kOk;
  const int64_t pixels = int64_t{picture.size.width} * picture.size.height;
  // One band for every 250,000 pixels, within the limits of processors and threads: 1000 x 600
  // gives 2 bands. The product above is 64 bits wide so that it cannot overflow.
  const int bands = static_cast<int>(std::clamp<int64_t>(
      pixels / kPixelsWorthAThread, 1, std::min(GetProcessorCount(), kMaxPremultiplyThreads)));
  const int rows = picture.size.height / bands;

  // The threads are joined when this vector is destroyed, so all rows are done before the caller
  // goes on. The bands share no row and need no lock.
  std::vector<std::jthread> workers;
  workers.reserve(bands - 1);
  for (int band = 0; band < bands - 1; ++band) {
    workers.emplace_back(PremultiplyThreadProc, picture, band * rows, (band + 1) * rows);
  }
  // The calling thread takes the last band and the rows left over by the division: of 1083 rows in
  // 8 bands, it does 138 and the others 135 each. With fewer rows than bands, `rows` is 0 and it
  // does them all.
  PremultiplyRows(picture, (bands - 1) * rows, picture.size.height);
  return kOk;
}

int ConvertToBgra(const Picture& source, PixelView target) {
  if (source.fmt != KernelPixFmt::Nv12) return StretchRGB32(source.View(), target);
  // libyuv's NV12ToARGB applies BT.601, so the other matrices take the slower loop. Neither path
  // checks the target's size: both write as many pixels as the source has.
  if (source.matrix != YuvMatrix::Bt601) {
    ConvertNv12ByItsMatrix(source, target);
    return kOk;
  }
  const int failed =
      libyuv::NV12ToARGB(source.pixels.get(), source.pitch, source.Chroma(), source.pitch,
                         target.data, target.stride, source.size.width, source.size.height);
  return failed ? Fail(ErrorKind::PictureConversion) : kOk;
}

void ClearRGB32(PixelView picture) {
  // libyuv's ARGB is a 32-bit word with alpha in its top byte, which is the fourth byte in
  // little-endian memory.
  constexpr uint32_t kOpaqueBlack = 0xFF000000;
  libyuv::ARGBRect(picture.data, picture.stride, 0, 0, picture.size.width, picture.size.height,
                   kOpaqueBlack);
}

void SwapRedAndBlue(PixelView picture) {
  if (IsEmpty(picture)) return;
  // Works in place, and the same swap undoes itself.
  libyuv::ARGBToABGR(picture.data, picture.stride, picture.data, picture.stride, picture.size.width,
                     picture.size.height);
}

}  // namespace tavrel
