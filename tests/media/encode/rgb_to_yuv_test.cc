/*
 * Runs the RGB to YUV conversion on random pixels in four ways, with the widest vectors and with
 * portable code, into planar and into NV12 frames. The four results must agree sample by sample,
 * and the planar one is then held against floating-point levels worked out from the luma weights.
 * The frames are built over byte vectors filled with a marker, so a write past a row's end is
 * found by looking at the gaps.
 */
#include "media/encode/rgb_to_yuv.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace tavrel::test {
namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr int kPadding = 64;

struct Matrix {
  YuvMatrix matrix;
  double kr, kb;
};

// The standards' own luma weights, not the decoder's chroma weights they are derived from.
constexpr Matrix kMatrices[] = {{YuvMatrix::Bt601, 0.299, 0.114},
                                {YuvMatrix::Bt709, 0.2126, 0.0722},
                                {YuvMatrix::Bt2020, 0.2627, 0.0593}};

/// Planar 4:2:0 or NV12, with rows longer than the picture, so that a write past a row's end
/// shows.
struct Planes {
  // The frame does not own its samples: its data pointers lead into `bytes`, which must keep its
  // size and storage while the frame is used.
  FramePtr frame = NewFrame();
  std::array<std::vector<uint8_t>, 3> bytes;
  std::array<int, 3> row_bytes{};

  Planes(Size size, AVPixelFormat format) {
    frame->format = format;
    frame->width = size.width;
    frame->height = size.height;
    const bool nv12 = format == AV_PIX_FMT_NV12;
    for (int plane = 0; plane < (nv12 ? 2 : 3); ++plane) {
      const int chroma = plane == 0 ? 0 : 1;
      // Chroma sizes round up: at width 17 a luma row has 17 bytes, a planar chroma row 9 and an
      // NV12 chroma row 18, each followed by the padding.
      row_bytes[plane] = ((size.width + chroma) >> chroma) << (nv12 ? chroma : 0);
      frame->linesize[plane] = row_bytes[plane] + kPadding;
      bytes[plane].assign(
          static_cast<size_t>(frame->linesize[plane]) * ((size.height + chroma) >> chroma),
          kUntouched);
      frame->data[plane] = bytes[plane].data();
    }
  }
  /// Of luma, U or V.
  uint8_t At(int component, int x, int y) const {
    if (component == 0 || frame->format != AV_PIX_FMT_NV12) {
      return frame->data[component][y * frame->linesize[component] + x];
    }
    return frame->data[1][y * frame->linesize[1] + 2 * x + component - 1];
  }
};

// Random pixels, and sizes odd and even, narrower and wider than a vector's step and not a
// multiple of it, whose last column or row stands alone.
TEST(RgbToYuv, EveryLevelIsThatOfTheMatrixAndEveryChromaThatOfItsBlocksMean) {
  constexpr Size kSizes[] = {{1, 1},  {2, 2},  {3, 1},  {15, 3}, {16, 2},
                             {17, 5}, {32, 4}, {47, 7}, {64, 1}, {130, 9}};
  std::mt19937 random(7);
  for (const Size size : kSizes) {
    for (const KernelPixFmt fmt : {KernelPixFmt::Bgra, KernelPixFmt::Rgba}) {
      // Rows lie three pixels further apart than the picture is wide, and the gap holds random
      // bytes as well, so reading from the wrong place changes the result.
      const int stride = size.width * kBytesPerPixel + 12;
      std::vector<uint8_t> pixels(static_cast<size_t>(stride) * size.height);
      for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
      // Extremes, where a level would leave its range or a sum its lane.
      for (int x = 0; x < size.width && size.height > 1; x += 3) {
        for (const int y : {0, 1}) {
          std::memset(&pixels[y * stride + x * kBytesPerPixel], x % 2 == 0 ? 0xFF : 0, 4);
        }
      }
      const ConstPixelView view{pixels.data(), size, stride};
      const auto rgb_at = [&](int x, int y) {
        const uint8_t* pixel = &pixels[y * stride + x * kBytesPerPixel];
        const bool rgba = fmt == KernelPixFmt::Rgba;
        return std::array<double, 3>{1.0 * (rgba ? pixel[0] : pixel[2]), 1.0 * pixel[1],
                                     1.0 * (rgba ? pixel[2] : pixel[0])};
      };
      for (const auto& [matrix, kr, kb] : kMatrices) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", format "
                                        << static_cast<int>(fmt) << ", kr " << kr);
        const double kg = 1 - kr - kb;
        const auto luma = [&](std::array<double, 3> rgb) {
          return (kr * rgb[0] + kg * rgb[1] + kb * rgb[2]) / 255;
        };
        Planes widest(size, AV_PIX_FMT_YUV420P);
        Planes portable(size, AV_PIX_FMT_YUV420P);
        Planes nv12(size, AV_PIX_FMT_NV12);
        Planes portable_nv12(size, AV_PIX_FMT_NV12);
        RgbToYuv(view, fmt, matrix, *widest.frame, Vectors::Widest);
        RgbToYuv(view, fmt, matrix, *portable.frame, Vectors::Portable);
        RgbToYuv(view, fmt, matrix, *nv12.frame, Vectors::Widest);
        RgbToYuv(view, fmt, matrix, *portable_nv12.frame, Vectors::Portable);
        // Compares the padding too, so the check of the gaps further down need not look at the
        // portable frames.
        EXPECT_EQ(widest.bytes, portable.bytes);
        EXPECT_EQ(nv12.bytes, portable_nv12.bytes);
        EXPECT_EQ(nv12.bytes[0], widest.bytes[0]);
        for (int y = 0; y < (size.height + 1) / 2; ++y) {
          for (int x = 0; x < (size.width + 1) / 2; ++x) {
            ASSERT_EQ(nv12.At(1, x, y), widest.At(1, x, y)) << x << ", " << y;
            ASSERT_EQ(nv12.At(2, x, y), widest.At(2, x, y)) << x << ", " << y;
          }
        }

        for (int y = 0; y < size.height; ++y) {
          for (int x = 0; x < size.width; ++x) {
            // Rounding to a whole level accounts for 0.5; the other 0.03 is left for the precision
            // of the conversion.
            ASSERT_NEAR(widest.At(0, x, y), 16 + 219 * luma(rgb_at(x, y)), 0.53) << x << ", " << y;
          }
        }
        for (int y = 0; y < (size.height + 1) / 2; ++y) {
          for (int x = 0; x < (size.width + 1) / 2; ++x) {
            std::array<double, 3> mean{};
            for (const int dy : {0, 1}) {
              for (const int dx : {0, 1}) {
                // Past an odd edge the last column or row counts again: at width 17 the block at x
                // = 8 takes column 16 twice.
                const auto rgb = rgb_at(std::min(2 * x + dx, size.width - 1),
                                        std::min(2 * y + dy, size.height - 1));
                for (int i = 0; i < 3; ++i) mean[i] += rgb[i] / 4;
              }
            }
            // Luma is linear, so that of the mean colour equals the mean of the four lumas.
            const double level = luma(mean);
            ASSERT_NEAR(widest.At(1, x, y), 128 + 224 * (mean[2] / 255 - level) / (2 - 2 * kb),
                        0.53)
                << x << ", " << y;
            ASSERT_NEAR(widest.At(2, x, y), 128 + 224 * (mean[0] / 255 - level) / (2 - 2 * kr),
                        0.53)
                << x << ", " << y;
          }
        }
        // Nothing past the picture's rows.
        for (const Planes* planes : {&widest, &nv12}) {
          // NV12 has no third plane here; its vector is empty, so the loop below does not run and
          // never divides by that plane's linesize.
          for (int plane = 0; plane < 3; ++plane) {
            for (size_t at = 0; at < planes->bytes[plane].size(); ++at) {
              // The remainder is the byte's column in its row; from row_bytes on it is padding.
              if (static_cast<int>(at) % planes->frame->linesize[plane] >=
                  planes->row_bytes[plane]) {
                ASSERT_EQ(planes->bytes[plane][at], kUntouched)
                    << "plane " << plane << " at " << at;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
