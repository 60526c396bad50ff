/*
 * Converts synthetic pictures and checks the samples that come out. RGB pictures of known colours
 * are compared with levels worked out in floating point, and YUV pictures must keep their values
 * exactly while their planes are rearranged. A shared picture is followed by address and reference
 * count to see whether the frame reads it in place or holds samples of its own. One chroma reader
 * hides whether U and V are interleaved, so the same checks serve both target layouts.
 */
#include "media/encode/picture_converter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace tavrel::test {
namespace {

struct Rgb {
  int r, g, b;
};

// Limited-range levels, by the standards' own luma weights.
std::array<double, 3> Expected(Rgb rgb, double kr, double kb) {
  // The three weights sum to 1, so green's follows from the other two. Pure red under 0.299 and
  // 0.114 has y = 0.299, which gives levels of about 81.5, 90.2 and 240.
  const double kg = 1 - kr - kb;
  const double r = rgb.r / 255.0;
  const double g = rgb.g / 255.0;
  const double b = rgb.b / 255.0;
  const double y = kr * r + kg * g + kb * b;
  // Dividing by 2 * (1 - kb) brings blue minus luma into -0.5 to 0.5, so chroma spans 16 to 240
  // around 128; red does the same with kr.
  return {16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)), 128 + 224 * (r - y) / (2 * (1 - kr))};
}

// Rows are packed with no gap, and a format other than Rgba is written blue first.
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

// Chroma sample `x`, `y` of plane 0 (U) or 1 (V), in either layout.
int ChromaAt(const AVFrame& frame, int plane, int x, int y = 1) {
  // NV12 keeps U and V side by side in one plane, so sample x is at byte 2 * x, plus 1 for V.
  if (frame.format == AV_PIX_FMT_NV12) return frame.data[1][y * frame.linesize[1] + 2 * x + plane];
  return frame.data[1 + plane][y * frame.linesize[1 + plane] + x];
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
    // The bars fill columns 0 to 55 and grey the rest up to 64, apart from the line at 57.
    return x / 8 < static_cast<int>(kBars.size()) ? kBars[x / 8] : kGrey;
  };
  for (const auto& [tag, kr, kb] : kMatrices) {
    for (const KernelPixFmt fmt : kOrders) {
      for (const AVPixelFormat target : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12}) {
        SCOPED_TRACE(testing::Message() << "matrix " << tag << ", format " << static_cast<int>(fmt)
                                        << ", into " << av_get_pix_fmt_name(target));
        const std::vector<uint8_t> bytes = Pixels(kSize, fmt, colour_at);
        PictureConverter converter(kSize, target, tag);
        FramePtr frame;
        ASSERT_EQ(converter.SwscalePicture({fmt, kSize, 0, bytes}, frame), kOk);

        const auto expect_at = [&](int x, Rgb colour) {
          const auto [y, u, v] = Expected(colour, kr, kb);
          SCOPED_TRACE(testing::Message() << "x " << x);
          EXPECT_NEAR(frame->data[0][frame->linesize[0] + x], y, 1);
          // A chroma sample covers columns x and x + 1, so it is checked where both have one
          // colour. Bars start at even columns, so the one mixed pair is 56 and 57, with red 180
          // and 63. At 64 the function also gives grey for column 65, so the lone last column is
          // checked too.
          if (x % 2 == 0 && colour_at(x + 1, 0).r == colour.r) {
            EXPECT_NEAR(ChromaAt(*frame, 0, x / 2), u, 1);
            EXPECT_NEAR(ChromaAt(*frame, 1, x / 2), v, 1);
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
}

// Pushed YUV keeps its values in either layout that codecs take.
TEST(PictureConverter, YuvGoesExactlyIntoEitherLayout) {
  constexpr Size kSize{6, 4};
  // No value occurs twice within a plane, and U and V share none, so a moved sample or swapped
  // planes show.
  const std::array<uint8_t, 24> luma = {16,  30,  50,  70,  90,  110, 20,  40,  60,  80,  100, 120,
                                        130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 235};
  const std::array<uint8_t, 6> u = {60, 70, 80, 90, 100, 110};
  const std::array<uint8_t, 6> v = {200, 190, 180, 170, 160, 150};
  std::vector<uint8_t> planar(luma.begin(), luma.end());
  planar.insert(planar.end(), u.begin(), u.end());
  planar.insert(planar.end(), v.begin(), v.end());
  std::vector<uint8_t> nv12(luma.begin(), luma.end());
  std::vector<uint8_t> nv21(luma.begin(), luma.end());
  for (size_t i = 0; i < u.size(); ++i) {
    nv12.insert(nv12.end(), {u[i], v[i]});
    nv21.insert(nv21.end(), {v[i], u[i]});
  }
  const std::pair<KernelPixFmt, const std::vector<uint8_t>&> kPushed[] = {
      {KernelPixFmt::Yuv420p, planar}, {KernelPixFmt::Nv12, nv12}, {KernelPixFmt::Nv21, nv21}};
  for (const auto& [fmt, bytes] : kPushed) {
    for (const AVPixelFormat target : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12}) {
      SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(fmt) << " into "
                                      << av_get_pix_fmt_name(target));
      PictureConverter converter(kSize, target, AVCOL_SPC_BT709);
      FramePtr frame;
      ASSERT_EQ(converter.SwscalePicture({fmt, kSize, 0, bytes}, frame), kOk);
      for (int y = 0; y < kSize.height; ++y) {
        for (int x = 0; x < kSize.width; ++x) {
          // Equality, not nearness: the samples are only moved, so the matrix given to the
          // converter must not touch them. Rows are found through linesize, which may exceed the
          // width.
          EXPECT_EQ(frame->data[0][y * frame->linesize[0] + x], luma[y * kSize.width + x]);
        }
      }
      for (int y = 0; y < kSize.height / 2; ++y) {
        for (int x = 0; x < kSize.width / 2; ++x) {
          // The product is halved before x is added, so row 1 starts at 6 / 2 = 3.
          EXPECT_EQ(ChromaAt(*frame, 0, x, y), u[y * kSize.width / 2 + x]);
          EXPECT_EQ(ChromaAt(*frame, 1, x, y), v[y * kSize.width / 2 + x]);
        }
      }
    }
  }
}

// A codec that copies what it is sent reads a picture in its layout where it lies, and the frame
// keeps the picture alive until it is let go; any other picture is converted into a frame of its
// own.
TEST(PictureConverter, ReadsAPictureInTheCodecsLayoutWhereItLiesWhenTheCodecCopiesIt) {
  constexpr Size kSize{64, 36};
  auto picture = std::make_shared<Picture>(AllocPicture(KernelPixFmt::Nv12, kSize));
  ASSERT_TRUE(*picture);
  // One value everywhere survives scaling and a change of layout, so 77 is expected in each case
  // below.
  std::fill_n(picture->pixels.get(), picture->byte_count, uint8_t{77});
  const std::weak_ptr<const Picture> watch = picture;

  struct Case {
    const char* name;
    bool codec_copies;
    Size size;
    AVPixelFormat target;
    bool referred;
  };
  // Each later row changes one condition of the first, which is enough to require a converted
  // frame.
  constexpr Case kCases[] = {{"copying codec", true, kSize, AV_PIX_FMT_NV12, true},
                             {"codec that keeps pictures", false, kSize, AV_PIX_FMT_NV12, false},
                             {"other layout", true, kSize, AV_PIX_FMT_YUV420P, false},
                             {"other size", true, {32, 18}, AV_PIX_FMT_NV12, false}};
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    PictureConverter converter(test.size, test.target, AVCOL_SPC_BT709, test.codec_copies);
    FramePtr frame;
    ASSERT_EQ(converter.ConvertPicture(picture, frame), kOk);
    EXPECT_EQ(frame->data[0] == picture->pixels.get(), test.referred);
    // The two owners are the test and the frame. The frame goes at the end of each pass, so the
    // count is back at 1 for the next case.
    EXPECT_EQ(picture.use_count(), test.referred ? 2 : 1);
    EXPECT_EQ(frame->width, test.size.width);
    EXPECT_EQ(frame->data[0][frame->linesize[0] * (test.size.height - 1)], 77);
    EXPECT_EQ(ChromaAt(*frame, 1, test.size.width / 2 - 1, test.size.height / 2 - 1), 77);
  }

  PictureConverter converter(kSize, AV_PIX_FMT_NV12, AVCOL_SPC_BT709, true);
  FramePtr frame;
  ASSERT_EQ(converter.ConvertPicture(picture, frame), kOk);
  // From here the frame is the sole owner. The converter is still alive when the frame is let go
  // below, so the expiry also shows that the converter keeps no reference.
  picture.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(frame->data[1][1], 77);
  frame.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tavrel::test
