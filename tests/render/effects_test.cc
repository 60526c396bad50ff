/*
 * Each test draws a small frame through Renderer with filter items on a layer and reads the result
 * back as pixels. It judges them singly, by the letters that Corners gives for the four corners,
 * or by MeanDifference from another drawing. The pictures are flat colours, ramps, four coloured
 * quadrants and a portrait, so the right answer is known beforehand. The later tests set whole
 * ways of drawing against each other instead of against fixed values, with Loaded supplying a
 * layer that carries many effects at once.
 */
#include <cmath>

#include "render/face/face_tracker.h"
#include "render_support.h"
#include "support/portrait.h"

namespace tavrel::test {
namespace {

// The chroma key test copies this to widen the edge, and Loaded uses it as it stands, so a change
// here reaches both.
const ChromaKeyParam kGreenKey{{0, 255, 0}, {0, 255, 0}, 0.3, 0.6, 0};

FrameLayer QuadrantLayer(const FilterItemList& filter) {
  return Layer(Nv12(Quadrants(kFrame.width, kFrame.height)), filter);
}

TEST(Effects, BlurSpreadsAnEdgeAndStaysUpright) {
  Image edge(640, 360, kRed);
  edge.Fill({0, 0.5, 1, 1}, kBlue);
  FrameList frame = Frame({Layer(Nv12(edge), {{VFT_ID_MASK}}, {0, 0, 640, 360})});
  // The frame gets the layer's own size, so the picture is drawn one to one and the seam lies at
  // row 180.
  frame.size = {640, 360};
  const Image image = Renderer().Draw(frame);
  EXPECT_TRUE(Near(image.At(0, 0), kRed, 6));
  EXPECT_TRUE(Near(image.At(639, 359), kBlue, 6));
  EXPECT_TRUE(Near(image.At(320, 180), {128, 0, 128}, 8));
  // A tenth of the height above the seam some blue still reaches in: red is down from 255 to about
  // 214. A much narrower or wider blur fails here, though the middle of the seam would look the
  // same.
  EXPECT_NEAR(image.At(320, 180 - 36).r, 214, 12);
}

TEST(Effects, EachMosaicCoversItsRectangleWithBlocks) {
  const Image ramp = Ramp(96, 108);
  // On a layer of 96 by 108 these cover columns 0 to 47 of rows 0 to 26, and columns 48 to 95 of
  // rows 54 to 107.
  const FilterItemList mosaics = {{VFT_ID_MOSAIC, Rect{0, 0, 0.5F, 0.25F}},
                                  {VFT_ID_MOSAIC, Rect{0.5F, 0.5F, 1, 1}}};
  const Image image = Renderer().Draw(Frame({Layer(Bgra(ramp), mosaics, {96, 0, 192, 108})}));
  // One point lies in the last row of the first rectangle, the other in the first row of the
  // second. Blocks are 20 wide, counted from the rectangle's left edge: columns x and x + 19 share
  // one, which has the ramp's colour at its middle, x + 10, and x + 20 starts the next.
  for (const auto& [x, y] : {std::pair{0, 26}, {48, 54}}) {
    EXPECT_EQ(image.At(96 + x, y), image.At(96 + x + 19, y));
    EXPECT_TRUE(Near(image.At(96 + x, y), ramp.At(x + 10, y), 3));
    EXPECT_TRUE(Near(image.At(96 + x + 20, y), ramp.At(x + 30, y), 3));
  }
  // These points lie just outside a rectangle, below, above, right and left of one, and must keep
  // the exact colour of the ramp.
  for (const auto& [x, y] : {std::pair{0, 27}, {48, 53}, {48, 0}, {47, 100}}) {
    EXPECT_EQ(image.At(96 + x, y), ramp.At(x, y));
  }
}

TEST(Effects, LogoRemovalFillsItsRectangleFromTheBorder) {
  const Image ramp = Ramp(kFrame.width, kFrame.height);
  Image marked = ramp;
  marked.Fill({0.25, 0.1, 0.5, 0.4}, kRed);
  // This mark touches the right and bottom edges of the picture, so only its left and upper sides
  // have a border to fill from. That is why the last pixel is allowed to be 20 off.
  marked.Fill({0.95, 0.8, 1, 1}, kBlue);
  const FilterItemList logos = {{VFT_ID_DELOGO, Rect{0.25F, 0.09F, 0.5F, 0.41F}},
                                {VFT_ID_DELOGO, Rect{0.94F, 0.79F, 1, 1}}};
  const Image image = Renderer().Draw(Frame({Layer(Bgra(marked), logos)}));
  EXPECT_LT(MeanDifference(image, ramp), 0.3);
  EXPECT_TRUE(Near(image.At(191, 107), ramp.At(191, 107), 20));
}

TEST(Effects, ChromaKeyCutsOutItsColourWithASoftEdge) {
  Renderer renderer;
  ChromaKeyParam key = kGreenKey;
  // The lambda captures the key by reference, so setting edge_size below changes what the next
  // call draws.
  const auto draw = [&] {
    return renderer.Draw(Frame({Solid(kBlack), QuadrantLayer({{VFT_ID_CHROMA_KEY, key}})}));
  };
  const Image hard = draw();
  EXPECT_EQ(Corners(hard), "RKBY");
  // Column 94 is red, two pixels left of the seam with the green quadrant. With a hard edge it
  // stays whole, and with a soft one it becomes partly transparent over the black.
  EXPECT_TRUE(Near(hard.At(94, 20), kRed));

  key.edge_size = 1;
  const Image soft = draw();
  EXPECT_EQ(Corners(soft), "RKBY");
  EXPECT_GT(soft.At(94, 20).r, 30);
  EXPECT_LT(soft.At(94, 20).r, 225);
}

TEST(Effects, BeautySmoothsSkinAndKeepsEdges) {
  Image skin(kFrame.width, kFrame.height, {200, 150, 120});
  // A single pixel, 20 darker than the skin around it, is the blemish to be smoothed away; the
  // dark right half gives an edge at column 96 that has to survive.
  skin.Set(40, 40, {180, 130, 100});
  skin.Fill({0.5, 0, 1, 1}, {60, 30, 20});
  Renderer renderer;
  const auto draw = [&](BeautyParam beauty) {
    return renderer.Draw(Frame({Layer(Bgra(skin), {{VFT_ID_BEAUTY, beauty}})}));
  };
  const Image smoothed = draw({100, 0, 0});
  EXPECT_TRUE(Near(smoothed.At(40, 40), {200, 150, 120}, 4));
  EXPECT_TRUE(Near(smoothed.At(95, 40), skin.At(95, 40), 2));
  EXPECT_TRUE(Near(smoothed.At(96, 40), skin.At(96, 40), 2));
  // The three numbers act separately: the first smooths, the second lightens (green rises from 150
  // to above 170) and the third reddens (red minus green grows from 50 to above 65).
  EXPECT_GT(draw({0, 100, 0}).At(9, 9).g, 170);
  const Color rosy = draw({0, 0, 100}).At(9, 9);
  EXPECT_GT(rosy.r - rosy.g, 65);
}

TEST(Effects, ZoomGoesInAndOutAgain) {
  const FrameLayer layer =
      QuadrantLayer({{VFT_ID_ZOOM, ZoomItem{0, 0, 10, {0, 0, 0.4F, 0.4F}}},
                     {VFT_ID_ZOOM, ZoomItem{900, 100, 200, {0.6F, 0, 1, 0.4F}}}});
  Renderer renderer;
  // The second item begins at 900 + 100 = 1000 and lasts 200, so it is closest halfway, at 1100,
  // and back out at 1200. The first runs from 0 to 10 and is closest at 5. Each rectangle lies
  // inside one quadrant, so being fully in shows a single colour.
  for (const auto& [pts, corners] :
       {std::pair{5, "RRRR"}, {500, "RGBY"}, {1000, "RGBY"}, {1100, "GGGG"}, {1200, "RGBY"}}) {
    EXPECT_EQ(Corners(renderer.Draw(Frame({layer}, pts))), corners) << pts;
  }
}

TEST(Effects, BlendModesFollowTheirFormulas) {
  // (51, 153, 204) below, (102, 51, 230) above.
  const Color expected[] = {{102, 51, 230},  {51, 51, 204},   {20, 31, 184},  {0, 0, 198},
                            {102, 153, 230}, {133, 173, 250}, {85, 191, 255}, {41, 92, 245},
                            {43, 116, 223},  {41, 61, 245},   {51, 102, 26},  {102, 51, 230}};
  const FrameLayer below = Solid({51, 153, 204});
  Renderer renderer;
  for (int mode = 0; mode < std::ssize(expected); ++mode) {
    const FrameLayer above = Solid({102, 51, 230}, {{VFT_ID_BLEND, mode}}, {0, 0, 96, 54});
    const Image image = renderer.Draw(Frame({below, above}));
    EXPECT_TRUE(Near(image.At(9, 9), expected[mode], 2)) << mode;
    // The upper layer covers only the top left quarter, so row 99 must show the lower one
    // untouched.
    EXPECT_EQ(image.At(9, 99), (Color{51, 153, 204})) << mode;
  }
}

// A layer with nearly everything on it.
FrameLayer Loaded(const PictureRef& picture) {
  FrameLayer layer = Layer(picture,
                           {{VFT_ID_BRIGHT, -20},
                            {VFT_ID_VIGNETTE, 50},
                            {VFT_ID_BEAUTY, BeautyParam{50, 50, 50}},
                            {VFT_ID_MOSAIC, Rect{0.1F, 0.3F, 0.6F, 0.9F}},
                            {VFT_ID_DELOGO, Rect{0.7F, 0.4F, 0.9F, 0.6F}},
                            {VFT_ID_ZOOM, ZoomItem{0, -10, 100, {0, 0, 0.5F, 0.5F}}},
                            {VFT_ID_BLEND, 2},
                            {VFT_ID_CHROMA_KEY, kGreenKey}},
                           {30, 10, 150, 90});
  // A quarter turn and a flip do not commute, so a path that applied them in another order would
  // give a different picture.
  layer.angle = 90;
  layer.flip = kFlipVertical;
  layer.rotation = 20;
  layer.pivot = {0.5F, 0.5F};
  layer.transparency = 20;
  layer.overlay = {Bgra(Ramp(64, 4)), 0, FrameOverlay::kMaskMark, FrameOverlay::kMaskMark};
  return layer;
}

TEST(Effects, ALayerLooksTheSameDirectlyInAGroupAndInATree) {
  Renderer renderer;
  const FrameLayer below = Solid({250, 180, 120});
  // At progress 100 the wipe is complete, so the group has to look as if it had none.
  FrameLayer finished_wipe = GroupLayer(3, {}, 100);
  finished_wipe.overlay = {Bgra(Ramp(64, 4))};
  for (const auto make : {Nv12, Bgra}) {
    const FrameLayer layer = Loaded(make(Quadrants(64, 64)));
    const Image direct = renderer.Draw(Frame({below, layer}));
    // Without this check the comparisons below would also pass for a layer that draws nothing.
    ASSERT_GT(MeanDifference(direct, renderer.Draw(Frame({below}))), 5);
    const FrameList grouped = Frame({below, InGroup(3, layer), finished_wipe});
    EXPECT_LT(MeanDifference(renderer.Draw(grouped), direct), 0.1);
    const FrameList masked = Frame({below, TreeLayer(layer, Solid(kWhite), BlendType::Mask)});
    EXPECT_LT(MeanDifference(renderer.Draw(masked), direct), 0.1);
  }
}

TEST(Effects, LookTheSameAtAnySize) {
  Renderer renderer;
  const PictureRef picture = Bgra(Portrait(192, 108));
  for (const FilterItem& item : {FilterItem{VFT_ID_MASK}, FilterItem{VFT_ID_MOSAIC}}) {
    const FrameList frame = Frame({Layer(picture, {item})});
    // The frame is drawn at twice the size and then shrunk as an ordinary picture. The two agree
    // only if blur width and block size grow with the frame.
    const Image shrunk = renderer.Draw(Frame({Layer(Bgra(renderer.Draw(frame, {384, 216})))}));
    EXPECT_LT(MeanDifference(shrunk, renderer.Draw(frame)), 2) << item.id;
  }
}

TEST(Effects, ReshapingChangesOnlyTheFaceHoweverTheLayerLies) {
  StartLoadingFaceDetector();
  ASSERT_TRUE(WaitForFaceDetector());
  constexpr Size kSize{256, 300};
  const Image portrait = Portrait(kSize.width, kSize.height);
  Renderer renderer;
  const auto draw = [&](const PictureRef& picture, int angle, int flip, FilterItemList filter,
                        Size size) {
    FrameList frame{.size = size, .layers = {Layer(picture, filter, WholeOf(size))}};
    frame.layers[0].angle = angle;
    frame.layers[0].flip = flip;
    return renderer.Draw(frame);
  };
  // This is the portrait turned by 270, which a further turn of 90 sets upright again. The
  // detector must therefore cope with a picture whose face lies on its side.
  const Image lying = draw(Bgra(portrait), 270, 0, {}, Turned(kSize, 270));
  FacePoints points{};
  ASSERT_EQ(qvVEDlibFaceBuffGetPoint(Bgra(portrait)->View(), points), 1);
  const auto supply = [&](FacePoints& out) {
    out = points;
    return true;
  };

  const FilterItem dim{VFT_ID_BRIGHT, -30};
  const Image plain = draw(Bgra(portrait), 0, kFlipHorizontal, {dim}, kSize);
  const Image still = draw(Bgra(portrait), 0, kFlipHorizontal,
                           {dim, {VFT_ID_DLIB_FACE, DlibFaceParam{supply, 1, 1}}}, kSize);
  const double change = MeanDifference(still, plain);
  EXPECT_GT(change, 0.5);
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      // The points are fractions of the unflipped portrait, so x is mirrored: a nose at 0.52 of
      // 256 columns is drawn at column 123, not 133. Further than 90 pixels from it nothing may
      // change.
      if (std::hypot(x - kSize.width * (1 - points[30].x), y - kSize.height * points[30].y) > 90) {
        ASSERT_TRUE(Near(still.At(x, y), plain.At(x, y), 1)) << x << ", " << y;
      }
    }
  }

  // With an empty callback the effect looks for the face itself instead of being given the points.
  // These differ slightly from the supplied ones, hence the margin of half the change.
  const FilterItemList searched = {dim, {VFT_ID_DLIB_FACE, DlibFaceParam{{}, 1, 1}}};
  EXPECT_LT(MeanDifference(draw(Bgra(lying), 90, kFlipHorizontal, searched, kSize), still),
            change / 2);
  const Image video = draw(Nv12(lying), 90, kFlipHorizontal, searched, kSize);
  const Image plain_video = draw(Nv12(lying), 90, kFlipHorizontal, {dim}, kSize);
  EXPECT_NEAR(MeanDifference(video, plain_video), change, change / 4);
  // A picture without a face must come through the same filter with its corners unchanged.
  EXPECT_EQ(Corners(draw(Nv12(Quadrants(64, 64)), 0, 0, {searched.back()}, kSize)), "RGBY");
}

}  // namespace
}  // namespace tavrel::test
