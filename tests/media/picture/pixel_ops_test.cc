/*
 * Runs the pixel operations on small synthetic pictures and compares the results with corner
 * colours, pixel counts or exact values worked out by hand. Most checks wrap an Image in a view,
 * call one operation on a fresh target and then read that target, so a pixel that was not written
 * shows up as leftover ground colour. The YUV check works on allocated Pictures instead and
 * compares raw plane bytes. Expected values that depend on rounding are part of the contract here,
 * so a change of arithmetic has to be reflected in them.
 */
#include "media/picture/pixel_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numeric>

#include "media/picture/test_pictures.h"

namespace tavrel::test {
namespace {

// The tolerance is for the colour; the alpha has to match exactly, which is how the scaling tests
// notice an opaque picture that loses opacity.
int CountOf(const Image& image, Color color, int tolerance = 0) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      count += image.At(x, y).a == color.a && Near(image.At(x, y), color, tolerance);
    }
  }
  return count;
}

TEST(PixelOps, TurnsComeBeforeFlips) {
  struct Case {
    int angle;
    int flip;
    const char* corners;
  };
  // Corners read top left, top right, bottom left, bottom right, and positive angles turn
  // clockwise: RGBY turned by 90 is BRYG. Flipping that horizontally gives RBGY, whereas flipping
  // first and turning afterwards would give YGBR, so the combined cases pin the order down.
  const Case cases[] = {{0, 0, "RGBY"},
                        {90, 0, "BRYG"},
                        {180, 0, "YBGR"},
                        {-90, 0, "GYRB"},
                        {0, kFlipHorizontal, "GRYB"},
                        {0, kFlipVertical, "BYRG"},
                        {90, kFlipHorizontal, "RBGY"},
                        {90, kFlipVertical, "YGBR"},
                        {180, kFlipHorizontal, "BYRG"},
                        {270, kFlipHorizontal | kFlipVertical, "BRYG"}};
  const Image source = Quadrants(33, 21);
  for (const auto& [angle, flip, corners] : cases) {
    // One size keeps the source's shape, one swaps its sides and one distorts it; the corners must
    // not depend on which is asked for.
    for (const Size size : {Size{33, 21}, {21, 33}, {80, 10}}) {
      Image target(size.width, size.height);
      ASSERT_EQ(StretchRGB32AndRotate(ViewOf(source), angle, flip, ViewOf(target)), 1);
      EXPECT_EQ(Corners(target), corners) << angle << " " << flip << " " << size.width;
    }
  }
}

TEST(PixelOps, EveryRatioScalesAndLeavesAnOpaquePictureOpaque) {
  const Image source(24, 60, kYellow);
  for (int width = 1; width <= 26; ++width) {
    for (int height = 1; height <= 16; ++height) {
      Image target(width, height);
      ASSERT_EQ(StretchRGB32(ViewOf(source), ViewOf(target)), 1);
      ASSERT_EQ(CountOf(target, kYellow, 2), width * height) << width << " x " << height;
    }
  }
}

TEST(PixelOps, FineStripesShrinkToTheirMean) {
  Image stripes(300, 300);
  for (int y = 0; y < stripes.height; ++y) {
    for (int x = 0; x < stripes.width; ++x) {
      uint8_t* pixel = ViewOf(stripes).Row(y) + x * kBytesPerPixel;
      // One column in three holds blue 240 and one row in three green 120, so the means are 240 /
      // 3 = 80 and 120 / 3 = 40. A scaler that samples single pixels would return 0 or the full
      // value instead. Widths such as 7 do not divide 300, hence the tolerance of 4.
      pixel[0] = x % 3 == 0 ? 240 : 0;
      pixel[1] = y % 3 == 0 ? 120 : 0;
    }
  }
  for (const Size size : {Size{100, 50}, {25, 25}, {7, 9}, {1, 1}}) {
    Image target(size.width, size.height);
    ASSERT_EQ(StretchRGB32(ViewOf(stripes), ViewOf(target)), 1);
    EXPECT_EQ(CountOf(target, {0, 40, 80}, 4), size.width * size.height) << size.width;
  }
}

TEST(PixelOps, OnlyQuarterTurnsWriteAnything) {
  const Image source = Quadrants(20, 20);
  Image target(20, 20);
  // Angles that are no quarter turn still report success but leave the target black, so callers
  // can't tell from the result whether anything was written.
  for (const int angle : {0, 45, 360})
    EXPECT_EQ(RotateRGB32(ViewOf(source), ViewOf(target), angle), 1);
  EXPECT_EQ(Corners(target), "KKKK");
  RotateRGB32(ViewOf(source), ViewOf(target), -270);
  EXPECT_EQ(Corners(target), "BRYG");
}

TEST(PixelOps, YuvPlanesTurnTogether) {
  const auto turned = [](KernelPixFmt fmt, auto rotate) {
    Picture source = AllocPicture(fmt, {4, 2});
    // Numbering the bytes makes every sample traceable. In 4 x 2 the luma is 0 to 7 and the chroma
    // 8 to 11. After a turn by 270 the right column, 3 and 7, becomes the first row. In NV12 the
    // chroma pairs 8,9 and 10,11 trade places but each pair keeps its inner order.
    std::iota(source.pixels.get(), source.pixels.get() + source.byte_count, 0);
    Picture target = AllocPicture(fmt, {2, 4});
    EXPECT_EQ(rotate(source, target, 270), 1);
    return std::vector<int>(target.pixels.get(), target.pixels.get() + target.byte_count);
  };
  EXPECT_EQ(turned(KernelPixFmt::Yuv420p, RotateYUV420P),
            (std::vector{3, 7, 2, 6, 1, 5, 0, 4, 9, 8, 11, 10}));
  EXPECT_EQ(turned(KernelPixFmt::Nv12, RotateNV12),
            (std::vector{3, 7, 2, 6, 1, 5, 0, 4, 10, 11, 8, 9}));
}

TEST(PixelOps, BlendsWeighTheSourceAndKeepTheTargetsAlpha) {
  struct Case {
    Color source;
    BlendOptions blend;
    Color expected;
  };
  const Color ground{100, 100, 100, 77};
  // Without options the source replaces the target, alpha included; the blended cases keep the
  // ground's alpha of 77. With source alpha 128, red becomes (200 * 128 + 100 * 127) / 255, about
  // 150. A premultiplied source already holds the 100 that the first product yields, so it is
  // added unscaled. The channels differ by one in places, 177 against 178 for blue, because the
  // rounding differs.
  const Case cases[] = {
      {{200, 0, 255, 9}, {}, {200, 0, 255, 9}},
      {{200, 0, 255, 9}, {.transparency = 50}, {149, 50, 176, 77}},
      {{200, 0, 255, 9}, {.transparency = 100}, ground},
      {{200, 0, 255, 255}, {.use_alpha = true}, {200, 0, 255, 77}},
      {{200, 0, 255, 0}, {.use_alpha = true}, ground},
      {{200, 0, 255, 128}, {.use_alpha = true}, {150, 50, 177, 77}},
      {{200, 0, 255, 128}, {.use_alpha = true, .transparency = 50}, {125, 75, 138, 77}},
      {{100, 0, 128, 128}, {.use_alpha = true, .premultiplied = true}, {150, 50, 178, 77}},
      {{100, 0, 128, 128}, {true, 50, true}, {125, 75, 139, 77}},
  };
  for (const auto& [source, blend, expected] : cases) {
    Image target(1, 1, ground);
    OverlayRGB32(ViewOf(target), 0, 0, ViewOf(Image(1, 1, source)), blend);
    EXPECT_EQ(target.At(0, 0), expected) << source << " " << blend.transparency;
  }

  Image target(1, 1, ground);
  // Screening gives s + d - s * d / 255: for 128 over 100 that is 228 - 50.2, cut to 177. The
  // source's alpha of 0 plays no part.
  ScreenBlendRGB32(ViewOf(target), 0, 0, ViewOf(Image(1, 1, {0, 128, 255, 0})), {.size = {1, 1}});
  EXPECT_EQ(target.At(0, 0), (Color{100, 177, 255, 77}));
}

TEST(PixelOps, OverlaysAreClippedOnEverySide) {
  const Image source = Quadrants(20, 20);
  const auto drawn = [&](int x, int y, PixelArea crop, Color color) {
    Image target(8, 8);
    EXPECT_EQ(AlphaBlendRGB32(ViewOf(target), x, y, ViewOf(source), crop), 1);
    return CountOf(target, color);
  };
  // Source pixel (10, 10), the first yellow one, lands on the target's origin, so yellow covers
  // all 8 x 8 pixels.
  EXPECT_EQ(drawn(-10, -10, {0, 0, {20, 20}}, kYellow), 64);
  EXPECT_EQ(drawn(5, 6, {10, 0, {10, 10}}, kGreen), 3 * 2);
  // A crop that reaches past the source, 15 + 10 > 20, draws nothing at all rather than the part
  // that exists, and still returns 1.
  EXPECT_EQ(drawn(0, 0, {15, 0, {10, 10}}, kBlack), 64);
  // Extreme offsets must not overflow when the crop's size is added to them.
  EXPECT_EQ(drawn(INT_MAX, INT_MIN, {0, 0, {20, 20}}, kBlack), 64);
}

TEST(PixelOps, AScaledOverlayFillsExactlyItsPlace) {
  const Image source = Quadrants(90, 70);
  const auto drawn = [&](const Rect& place, const Rect& crop) {
    Image target(100, 100);
    EXPECT_EQ(StretchAndOverlayRGB32Ex(ViewOf(target), place, ViewOf(source), crop), 1);
    return target;
  };
  const Rect whole = WholeOf({90, 70});
  const Image placed = drawn({10, 20, 47, 53}, whole);
  EXPECT_EQ(Corners(placed, {0.1, 0.2, 0.47, 0.53}), "RGBY");
  EXPECT_EQ(CountOf(placed, kBlack), 100 * 100 - 37 * 33);

  EXPECT_EQ(CountOf(drawn({0, 0, 100, 100}, {45, 35, 90, 70}), kYellow, 2), 100 * 100);
  // The edges round to whole pixels, 0 to 90 and 1 to 71, which is the source's own size, so the
  // yellow quadrant is copied exactly.
  EXPECT_EQ(CountOf(drawn({0.4F, 0.6F, 90.4F, 70.6F}, whole), kYellow), 45 * 35);
  // A crop that oversteps the source by a rounding error is still drawn, without a black seam at
  // the edge.
  EXPECT_EQ(CountOf(drawn({0, 0, 100, 100}, {-0.01F, 0, 90.01F, 70.01F}), kBlack), 0);
  EXPECT_EQ(Corners(drawn({-450, -450, 550, 550}, whole)), "RGBY");
  // The place runs far past the range of int. Its middle lies at 1e9, so the whole target falls
  // inside the red quadrant.
  EXPECT_EQ(CountOf(drawn({-1e9F, -1e9F, 3e9F, 3e9F}, whole), kRed, 2), 100 * 100);
  // A place that rounds to no width, one beyond every pixel and one with a NaN edge all draw
  // nothing and still succeed.
  for (const Rect& nowhere : {Rect{0, 0, 0.05F, 50}, {1e20F, 0, 2e20F, 50}, {NAN, 0, 50, 50}}) {
    EXPECT_EQ(CountOf(drawn(nowhere, whole), kBlack), 100 * 100);
  }
  EXPECT_EQ(CountOf(drawn(whole, {0, 0, 0, 70}), kBlack), 100 * 100);
}

TEST(PixelOps, TheBlurAveragesTwentyOnePixelsAndRepeatsTheEdge) {
  Image source(60, 1, {0, 0, 0, 0});
  source.Set(0, 0, {210, 0, 0, 0});
  source.Set(40, 0, {0, 210, 0, 42});
  Image target(60, 1);
  HorizontalBoxBlurRGB32(ViewOf(source), ViewOf(target));
  // The window reaches ten pixels to each side. At x = 0 the edge pixel stands in for the ten
  // missing ones, so 11 of 21 samples are 210, which gives 110.
  EXPECT_EQ(target.At(0, 0).r, 110);
  EXPECT_EQ(CountOf(target, {0, 10, 0, 2}), 21);
  EXPECT_EQ(target.At(30, 0).g, 10);
}

TEST(PixelOps, PremultiplyingReachesEveryRowAndIsNotDoneTwice) {
  Image image(1000, 1003, {200, 100, 0, 128});
  const Image expected(1000, 1003, {100, 50, 0, 128});
  // The second round must find nothing to do; multiplying again would turn red 100 into 50.
  for (int round = 0; round < 2; ++round) {
    PremultiplyRGB32(ViewOf(image));
    EXPECT_TRUE(image.bgra == expected.bgra);
  }
}

TEST(PixelOps, RedAndBlueSwapInPlace) {
  Image image(37, 3, {1, 2, 3, 4});
  SwapRedAndBlue(ViewOf(image));
  EXPECT_EQ(CountOf(image, {3, 2, 1, 4}), 37 * 3);
}

}  // namespace
}  // namespace tavrel::test
