#include "media/encode/picture_converter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/error.h"

namespace tavrel::test {
namespace {

struct Rgb {
  int r, g, b;
};

// Limited-range levels, by the standards' own luma weights.
std::array<double, 3> Expected(Rgb rgb, double kr, double kb) {
  const double kg = 1 - kr - kb;
  const double r = rgb.r / 255.0;
  const double g = rgb.g / 255.0;
  const double b = rgb.b / 255.0;
  const double y = kr * r + kg * g + kb * b;
  return {16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)), 128 + 224 * (r - y) / (2 * (1 - kr))};
}

std::vector<uint8_t> Pixels(Size size, KernelPixFmt fmt, auto colour_at) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size.width) * size.height * kBytesPerPixel);
  const bool rgba = fmt == KernelPixFmt::Rgba;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const Rgb c = colour_at(x, y);
      uint8_t* pixel = &bytes[(static_cast<size_t>(y) * size.width + x) * kBytesPerPixel];
      pixel[0] = static_cast<uint8_t>(rgba ? c.r : c.b);
      pixel[1] = static_cast<uint8_t>(c.g);
      pixel[2] = static_cast<uint8_t>(rgba ? c.b : c.r);
      pixel[3] = 255;
    }
  }
  return bytes;
}

struct MatrixCase {
  AVColorSpace tag;
  double kr, kb;
};

constexpr MatrixCase kMatrices[] = {{AVCOL_SPC_BT470BG, 0.299, 0.114},
                                    {AVCOL_SPC_BT709, 0.2126, 0.0722}};
constexpr KernelPixFmt kOrders[] = {KernelPixFmt::Bgra, KernelPixFmt::Rgba};

// Colour bars of eight pixels, and a line of one pixel, which neither a blur nor a shift spares.
TEST(PictureConverter, RgbBecomesYuvOfTheMatrixExactlyWhereItWas) {
  constexpr Size kSize{65, 5};
  constexpr int kLine = 57;
  constexpr std::array<Rgb, 7> kBars = {{{255, 0, 0},
                                         {0, 255, 0},
                                         {0, 0, 255},
                                         {40, 40, 200},
                                         {224, 172, 140},
                                         {106, 106, 106},
                                         {0, 0, 0}}};
  constexpr Rgb kGrey{180, 180, 180};
  constexpr Rgb kLineColour{63, 63, 63};
  const auto colour_at = [&](int x, int) {
    if (x == kLine) return kLineColour;
    return x / 8 < static_cast<int>(kBars.size()) ? kBars[x / 8] : kGrey;
  };
  for (const auto& [tag, kr, kb] : kMatrices) {
    for (const KernelPixFmt fmt : kOrders) {
      SCOPED_TRACE(testing::Message() << "matrix " << tag << ", format " << static_cast<int>(fmt));
      const std::vector<uint8_t> bytes = Pixels(kSize, fmt, colour_at);
      PictureConverter converter(kSize, AV_PIX_FMT_YUV420P, tag);
      FramePtr frame;
      ASSERT_EQ(converter.SwscalePicture({fmt, kSize, 0, bytes}, frame), kOk);

      const auto expect_at = [&](int x, Rgb colour) {
        const auto [y, u, v] = Expected(colour, kr, kb);
        SCOPED_TRACE(testing::Message() << "x " << x);
        EXPECT_NEAR(frame->data[0][frame->linesize[0] + x], y, 1);
        if (x % 2 == 0 && colour_at(x + 1, 0).r == colour.r) {
          EXPECT_NEAR(frame->data[1][frame->linesize[1] + x / 2], u, 1);
          EXPECT_NEAR(frame->data[2][frame->linesize[2] + x / 2], v, 1);
        }
      };
      for (size_t bar = 0; bar < kBars.size(); ++bar) {
        for (int x = static_cast<int>(bar) * 8; x < static_cast<int>(bar + 1) * 8; ++x) {
          expect_at(x, kBars[bar]);
        }
      }
      expect_at(kLine - 1, kGrey);
      expect_at(kLine, kLineColour);
      expect_at(kLine + 1, kGrey);
      expect_at(kSize.width - 1, kGrey);
    }
  }
}

}  // namespace
}  // namespace tavrel::test
