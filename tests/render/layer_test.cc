/*
 * Draws single frames and compares the pixels that come back with values worked out beforehand.
 * The parameterised cases turn an image into a picture of one of two formats, wrap it in a layer,
 * draw it and look at points, corners or the mean difference. Corners are written as a string:
 * upper left, upper right, lower left, lower right. Tolerances leave room for rounding in colour
 * conversion and scaling. The PictureLayer cases make their own layers and renderer.
 */
#include <cstring>

#include "render_support.h"

namespace tavrel::test {
namespace {

// Each case runs on a video frame and on a picture.
class LayerTest : public testing::TestWithParam<PictureRef (*)(const Image&)> {
 protected:
  // GetParam() is itself the function that makes the picture, so a layer built without this helper
  // does not vary with the format.
  FrameLayer LayerOf(const Image& image, const FilterItemList& filter = {}) {
    return Layer(GetParam()(image), filter);
  }
  Image Draw(const FrameLayer& layer) { return renderer_.Draw(Frame({layer})); }

  Renderer renderer_;
};

// Names go by position, so Nv12 must stay first. A third format would also be named Bgra, and
// googletest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Formats, LayerTest, testing::Values(Nv12, Bgra),
                         [](const auto& test) { return test.index == 0 ? "Nv12" : "Bgra"; });

TEST_P(LayerTest, PassesColoursThroughUnchanged) {
  // The filters are present but set to 0, which must equal having none.
  const FilterItemList neutral = {{VFT_ID_BRIGHT, 0},     {VFT_ID_CONTRAST, 0},
                                  {VFT_ID_SATURATION, 0}, {VFT_ID_VIGNETTE, 0},
                                  {VFT_ID_SHARP, 0},      {VFT_ID_WHITE_BALANCE, 0}};
  for (const Color color : {kBlack, kWhite, kRed, kGrey, Color{200, 120, 40}, Color{30, 90, 220}}) {
    const Color drawn = Draw(LayerOf(Image(16, 16, color), neutral)).At(50, 50);
    EXPECT_TRUE(Near(drawn, color, 2));
    EXPECT_EQ(drawn.a, 255);
  }
  const Image ramp = Ramp(kFrame.width, kFrame.height);
  EXPECT_LT(MeanDifference(Draw(LayerOf(ramp)), ramp), 0.6);
}

// The order shows once two steps combine. Turned by 90, RGBY becomes BRYG, and flipped sideways
// after that RBGY; flipping first would give YGBR.
TEST_P(LayerTest, CutsThenTurnsThenFlips) {
  const struct {
    int angle;
    int flip;
    Rect clip;
    const char* corners;
  } cases[] = {
      {0, 0, {}, "RGBY"},
      {90, 0, {}, "BRYG"},
      {180, 0, {}, "YBGR"},
      {270, 0, {}, "GYRB"},
      {0, kFlipHorizontal, {}, "GRYB"},
      {0, kFlipVertical, {}, "BYRG"},
      {90, kFlipHorizontal, {}, "RBGY"},
      {0, 0, {34, 0, 0, 0}, "GGYY"},
      {90, kFlipVertical, {0, 0, 0, 16}, "GGRR"},
  };
  // The clip holds amounts to cut from the edges, not a rectangle to keep: 34 off the left of 67
  // columns leaves the right half, hence GGYY.
  FrameLayer layer = LayerOf(Quadrants(67, 35));
  for (const auto& each : cases) {
    layer.angle = each.angle;
    layer.flip = each.flip;
    layer.clip = each.clip;
    EXPECT_EQ(Corners(Draw(layer)), each.corners);
  }
}

TEST_P(LayerTest, LiesInItsRectangleAndRotatesClockwiseAboutItsPivot) {
  FrameLayer layer = LayerOf(Quadrants(64, 32));
  layer.show = {96, 0, 144, 27};
  Image image = Draw(layer);
  EXPECT_EQ(Corners(image, {0.5, 0, 0.75, 0.25}), "RGBY");
  // The right and bottom edges are exclusive: column 144 and row 27 are already outside.
  for (const auto& [x, y] : {std::pair{95, 5}, {144, 5}, {100, 27}}) {
    EXPECT_EQ(image.At(x, y), kBlack);
  }

  layer.rotation = 90;
  // The pivot is a fraction of the rectangle, here its lower left corner at (96, 27). A quarter
  // turn about it moves the 48 by 27 area to columns 96 to 123 and rows 27 to 75.
  layer.pivot = {0, 1};
  // The output is twice the frame's size, so the rectangle has to scale along; the fractions below
  // stay the same.
  image = renderer_.Draw(Frame({layer}), {384, 216});
  EXPECT_EQ(Corners(image, {96 / 192.0, 27 / 108.0, 123 / 192.0, 75 / 108.0}), "BRYG");
  EXPECT_EQ(image.AtFraction(0.6, 0.1), kBlack);
}

TEST_P(LayerTest, AveragesAPictureThatIsDrawnSmaller) {
  // Squares of one pixel are the finest detail there is. Picked out by single taps, they would
  // show at full contrast, and sharpening would bring that out.
  const struct {
    double scale;
    FilterItemList filter;
    int tolerance;
  } cases[] = {{3, {}, 40}, {1.92, {}, 8}, {1.92, {{VFT_ID_SHARP, 50}}, 8}};
  // At scale 3 a drawn pixel covers nine squares, five of one colour and four of the other, so
  // even a perfect average is about 14 away from 128. A single tap would be off by 127 or more.
  for (const auto& [scale, filter, tolerance] : cases) {
    Image checker(static_cast<int>(kFrame.width * scale), static_cast<int>(kFrame.height * scale));
    for (int y = 0; y < checker.height; ++y) {
      for (int x = (y + 1) % 2; x < checker.width; x += 2) checker.Set(x, y, kWhite);
    }
    const Image image = Draw(LayerOf(checker, filter));
    int farthest = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        farthest = std::max(farthest, std::abs(image.At(x, y).g - 128));
      }
    }
    EXPECT_LE(farthest, tolerance) << scale;
  }
}

TEST_P(LayerTest, HalfTransparentIsHalfWay) {
  FrameLayer layer = LayerOf(Image(16, 16, kRed));
  layer.transparency = 50;
  const Color drawn = renderer_.Draw(Frame({Solid(kBlue), layer})).At(9, 9);
  EXPECT_TRUE(Near(drawn, {128, 0, 128}, 2));
  EXPECT_EQ(drawn.a, 255);
}

TEST_P(LayerTest, AdjustsColours) {
  // All rows start from {160, 120, 80}. A brightness of 300 is out of range and changes nothing.
  // Contrast 50 stretches by 2.5 about the middle: 160 becomes 127.5 + 32.5 * 2.5, about 209.
  // Without saturation the weighted grey is 127; a plain average would be 120. In the last row the
  // second brightness replaces the first: 127 - 27 = 100.
  const struct {
    FilterItemList filter;
    Color expected;
  } cases[] = {
      {{{VFT_ID_BRIGHT, 40}}, {200, 160, 120}},
      {{{VFT_ID_BRIGHT, 300}}, {160, 120, 80}},
      {{{VFT_ID_CONTRAST, -100}}, kGrey},
      {{{VFT_ID_CONTRAST, 50}}, {209, 109, 9}},
      {{{VFT_ID_SATURATION, -100}}, {127, 127, 127}},
      {{{VFT_ID_WHITE_BALANCE, 100}}, {192, 120, 60}},
      {{{VFT_ID_DARK}}, {66, 49, 33}},
      {{{VFT_ID_BRIGHT, 90}, {VFT_ID_SATURATION, -100}, {VFT_ID_BRIGHT, -27}}, {100, 100, 100}},
  };
  for (const auto& [filter, expected] : cases) {
    EXPECT_TRUE(Near(Draw(LayerOf(Image(8, 8, {160, 120, 80}), filter)).At(9, 9), expected, 4));
  }

  const Image vignetted = Draw(LayerOf(Image(8, 8, kWhite), {{VFT_ID_VIGNETTE, 100}}));
  EXPECT_TRUE(Near(vignetted.AtFraction(0.5, 0.5), kWhite, 2));
  EXPECT_TRUE(Near(vignetted.At(0, 0), kBlack, 20));

  // Sharpening overshoots by half the step of 50 on both sides of column 96, giving 75 and 175,
  // and leaves column 90 as it was.
  Image edge(kFrame.width, kFrame.height, {100, 100, 100});
  edge.Fill({0.5, 0, 1, 1}, {150, 150, 150});
  const Image sharpened = Draw(LayerOf(edge, {{VFT_ID_SHARP, 50}}));
  EXPECT_NEAR(sharpened.At(95, 9).g, 75, 3);
  EXPECT_NEAR(sharpened.At(96, 9).g, 175, 3);
  EXPECT_NEAR(sharpened.At(90, 9).g, 100, 2);
}

TEST_P(LayerTest, LooksColoursUp) {
  // The table is 8 by 8 tiles of 64 by 64: red runs across a tile, green down it, and blue picks
  // the tile. Each entry holds its own colour with the channels rotated, so mixed-up axes would
  // show.
  Image table(512, 512);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const int blue = y / 64 * 8 + x / 64;
      table.Set(x, y, {y % 64 * 255 / 63, blue * 255 / 63, x % 64 * 255 / 63});
    }
  }
  for (const Color color : {Color{200, 120, 41}, kBlue, kYellow}) {
    const Image image = Draw(LayerOf(Image(8, 8, color), {{VFT_ID_LOOKUP, Bgra(table)}}));
    EXPECT_TRUE(Near(image.At(9, 9), {color.g, color.b, color.r}, 3));
  }
}

TEST_P(LayerTest, TakesItsAlphaFromAMaskThatDoesNotTurnWithThePicture) {
  Image mask(32, 32, kWhite);
  mask.Fill({0, 0, 0.5, 0.5}, kBlack);
  FrameLayer layer = LayerOf(Quadrants(64, 64));
  layer.angle = 90;
  layer.show = {0, 0, 96, 108};
  layer.overlay = {Bgra(mask), 0, FrameOverlay::kMaskMark, FrameOverlay::kMaskMark};
  // The turned picture alone would be BRYG, and the mask's black quarter lets the white ground
  // through at the upper left. Had the mask turned too, the hole would be at the upper right:
  // BWYG.
  EXPECT_EQ(Corners(renderer_.Draw(Frame({Solid(kWhite), layer})), {0, 0, 0.5, 1}), "WRYG");
}

TEST(PictureLayer, SoftEdgeHasNoDarkFringe) {
  // The clear pixels are black underneath. Blending neighbours before weighting them by alpha
  // would let that black into the edge, which shows as grey on the white ground.
  Image straight(4, 4, {0, 0, 0, 0});
  straight.Fill({0, 0, 0.5, 1}, kWhite);
  straight.Set(2, 0, {255, 255, 255, 128});
  Renderer renderer;
  const Image white(kFrame.width, kFrame.height, kWhite);
  for (const FilterItemList& filter : {FilterItemList{}, {{VFT_ID_MASK}}, {{VFT_ID_SHARP, 100}}}) {
    const Image image = renderer.Draw(Frame({Solid(kWhite), Layer(Bgra(straight), filter)}));
    EXPECT_LT(MeanDifference(image, white), 0.5);
  }

  Picture premultiplied = CopyPicture(Bgra(Image(4, 4, {128, 0, 0, 128}))->View());
  // With the flag the red of 128 is added as it is; weighted by alpha once more it would come out
  // as 64.
  premultiplied.premultiplied = true;
  const FrameLayer layer = Layer(std::make_shared<Picture>(std::move(premultiplied)));
  EXPECT_TRUE(Near(renderer.Draw(Frame({Solid(kBlue), layer})).At(9, 9), {128, 0, 127}, 2));
}

TEST(PictureLayer, HostDrawsIntoACopyOfThePixels) {
  FrameLayer layer = Layer(Bgra(Quadrants(16, 16)));
  layer.resourceId = 7;
  layer.user_draw.callback = [](int64_t pts, int width, int height, int, uint8_t* pixels, void*) {
    // Whitens the upper half, at four bytes a pixel, for the first frame only. The second must
    // show the original colours again, although the layer and its resourceId are the same.
    if (pts == 1) std::memset(pixels, 255, static_cast<size_t>(width) * height / 2 * 4);
  };
  Renderer renderer;
  EXPECT_EQ(Corners(renderer.Draw(Frame({layer}, 1))), "WWBY");
  EXPECT_EQ(Corners(renderer.Draw(Frame({layer}, 2))), "RGBY");
}

// Videos drawn smaller are shrunk side by side before the frame is drawn; each must come out in its
// own place, also when the next frame shows the same pictures in other places.
TEST(PictureLayer, VideosShrunkTogetherKeepTheirOwnPlaces) {
  const PictureRef ground = Nv12(Quadrants(2 * kFrame.width, 2 * kFrame.height));
  const Color colors[] = {kRed, kGreen, kBlue, kWhite};
  std::vector<PictureRef> insets;
  for (const Color color : colors)
    insets.push_back(Nv12(Image(kFrame.width, kFrame.height, color)));
  const float width = static_cast<float>(kFrame.width) / 4;
  const float height = static_cast<float>(kFrame.height) / 4;
  Renderer renderer;
  // Turn 0 comes twice to repeat an unchanged frame; turns 1 and 3 then move the same pictures to
  // other places.
  for (const size_t turn : {0, 0, 1, 3}) {
    FrameList frame = Frame({Layer(ground)});
    for (size_t index = 0; index < insets.size(); ++index) {
      const float left = width * static_cast<float>(index);
      frame.layers.push_back(
          Layer(insets[(index + turn) % insets.size()], {}, {left, 0, left + width, height}));
    }
    const Image image = renderer.Draw(frame);
    for (size_t index = 0; index < insets.size(); ++index) {
      const Color shown = image.AtFraction((static_cast<double>(index) + 0.5) / 4, 0.125);
      EXPECT_TRUE(Near(shown, colors[(index + turn) % insets.size()], 8)) << turn << " " << index;
    }
    EXPECT_EQ(Corners(image, {0, 0.5, 1, 1}), "BYBY") << turn;
  }
}

}  // namespace
}  // namespace tavrel::test
