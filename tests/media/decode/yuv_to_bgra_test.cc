/*
 * Converts random planar pictures to BGRA and compares each pixel with the colour matrix worked
 * out in floating point. Every input is converted twice, with the widest vectors and with the
 * portable code. The two results must be equal byte for byte, so checking one of them against the
 * exact values covers both.
 */
#include "media/decode/yuv_to_bgra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace tavrel::test {
namespace {

// Green's weight is what the other two leave of 1: for BT.709 that is 1 - 0.2126 - 0.0722 =
// 0.7152.
struct Matrix {
  AVColorSpace tag;
  double kr, kb;
};

// The standards' own luma weights, not the decoder's chroma weights they are derived from.
constexpr Matrix kMatrices[] = {{AVCOL_SPC_UNSPECIFIED, 0.299, 0.114},
                                {AVCOL_SPC_BT709, 0.2126, 0.0722},
                                {AVCOL_SPC_BT2020_NCL, 0.2627, 0.0593}};

// FFmpeg chooses the alignment, so a row may be longer than its pixels and must be stepped over by
// linesize. Returns null if the buffer cannot be had.
FramePtr Frame(AVPixelFormat format, int width, int height) {
  FramePtr frame = NewFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

// Random samples over every value, and widths narrower and wider than a vector's step and not a
// multiple of it, whose last column stands alone.
TEST(YuvToBgra, EveryComponentIsThatOfTheMatrixFromTheChromaOfItsBlock) {
  std::mt19937 random(5);
  for (const int width : {1, 7, 8, 9, 23, 64}) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVA420P}) {
      for (const AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG}) {
        for (const auto& [tag, kr, kb] : kMatrices) {
          SCOPED_TRACE(testing::Message() << "width " << width << ", format " << format
                                          << ", range " << range << ", kr " << kr);
          // An odd height leaves the last row alone with its chroma row: 5 rows of luma have 3 of
          // chroma.
          constexpr int kHeight = 5;
          FramePtr from = Frame(format, width, kHeight);
          ASSERT_TRUE(from);
          from->color_range = range;
          from->colorspace = tag;
          for (int plane = 0; plane < (format == AV_PIX_FMT_YUVA420P ? 4 : 3); ++plane) {
            for (int i = 0; i < from->linesize[plane] * kHeight; ++i) {
              // The two chroma planes end after 3 rows, while luma and alpha have all 5. The
              // padding of the rows is filled too.
              if (plane == 1 || plane == 2 ? i < from->linesize[plane] * 3 : true) {
                from->data[plane][i] = static_cast<uint8_t>(random());
              }
            }
          }
          FramePtr widest = Frame(AV_PIX_FMT_BGRA, width, kHeight);
          FramePtr portable = Frame(AV_PIX_FMT_BGRA, width, kHeight);
          ASSERT_TRUE(widest && portable);
          YuvToBgra(*from, *widest, Vectors::Widest);
          YuvToBgra(*from, *portable, Vectors::Portable);

          const bool full = range == AVCOL_RANGE_JPEG;
          const double kg = 1 - kr - kb;
          for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = widest->data[0] + y * widest->linesize[0];
            // Only the pixels are compared, not the padding behind them.
            EXPECT_TRUE(
                std::equal(row, row + width * 4, portable->data[0] + y * portable->linesize[0]));
            for (int x = 0; x < width; ++x) {
              // Limited range runs from 16 to 235 and is stretched to 0 to 255: 235 gives 219 *
              // 255 / 219 = 255.
              const double luma = (from->data[0][y * from->linesize[0] + x] - (full ? 0 : 16)) *
                                  (full ? 1 : 255.0 / 219);
              // Each block of 2 x 2 pixels shares one sample without blending: the pixel at 3, 4
              // reads the sample at 1, 2.
              const auto chroma = [&](int plane) {
                return (from->data[plane][y / 2 * from->linesize[plane] + x / 2] - 128) *
                       (full ? 1 : 255.0 / 224);
              };
              const double u = chroma(1);
              const double v = chroma(2);
              const std::array<double, 3> bgr = {
                  luma + 2 * (1 - kb) * u,
                  luma - (2 * kb * (1 - kb) * u + 2 * kr * (1 - kr) * v) / kg,
                  luma + 2 * (1 - kr) * v};
              for (int c = 0; c < 3; ++c) {
                // Random samples often lie outside the colours that exist: luma 255 with v at 127
                // asks for a red of about 433 in the first matrix.
                const double exact = std::clamp(bgr[c], 0.0, 255.0);
                // Rounding to a byte alone can cost 0.5; the rest is left for the conversion's own
                // arithmetic.
                ASSERT_NEAR(row[x * 4 + c], exact, 0.53) << "at " << x << ", " << y << ", " << c;
              }
              const int alpha =
                  format == AV_PIX_FMT_YUVA420P ? from->data[3][y * from->linesize[3] + x] : 255;
              ASSERT_EQ(row[x * 4 + 3], alpha);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
