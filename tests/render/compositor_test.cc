#include <algorithm>

#include "render_support.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

FrameLayer Wipe(int id, double progress, ProgressPart part = ProgressPart::Whole) {
  FrameLayer layer = GroupLayer(id, {}, progress);
  layer.motion_param.part = part;
  layer.overlay = {Bgra(Ramp(64, 4))};
  return layer;
}

TEST(Groups, GreyWipeUncoversTheDarkPartsFirst) {
  const struct {
    double progress;
    ProgressPart part;
    const char* corners;
  } cases[] = {{0, ProgressPart::Whole, "WWWW"},      {50, ProgressPart::Whole, "RWBW"},
               {100, ProgressPart::Whole, "RGBY"},    {100, ProgressPart::FirstHalf, "RWBW"},
               {0, ProgressPart::SecondHalf, "RWBW"}, {100, ProgressPart::SecondHalf, "RGBY"}};
  Renderer renderer;
  const FrameLayer incoming = InGroup(1, Layer(Nv12(Quadrants(64, 36))));
  for (const auto& [progress, part, corners] : cases) {
    const Image image = renderer.Draw(Frame({Solid(kWhite), Wipe(1, progress, part), incoming}));
    EXPECT_EQ(Corners(image), corners);
  }
  const Image half = renderer.Draw(Frame({InGroup(1, Solid(kWhite)), Wipe(1, 50)}));
  EXPECT_TRUE(Near(half.AtFraction(0.5, 0.5), kGrey, 20));
}

// A wipe draws only where its grey picture is dark enough to be reached, and all of its soft edge.
TEST(Groups, AWipeDrawsAllOfItsEdgeAndNoMore) {
  Renderer renderer;
  const FrameLayer incoming = InGroup(1, Solid(kRed));
  FrameLayer wipe = Wipe(1, 0);
  wipe.overlay->key = NewPictureKey();
  for (const double progress : {0.0, 10.0, 30.0, 60.0, 85.0}) {
    SCOPED_TRACE(progress);
    wipe.progress = progress;
    const Image image = renderer.Draw(Frame({Solid(kWhite), wipe, incoming}));
    // The ramp of 64 greys is drawn three pixels a grey; the wipe's edge reaches its progress
    // times 1.1 and is a tenth of the greys wide.
    const double edge = 189 * progress / 100 * 1.1 + 1;
    const auto at = [&](double x) { return image.At(std::clamp(static_cast<int>(x), 0, 191), 50); };
    EXPECT_EQ(at(edge + 3), kWhite);
    if (progress == 0) continue;
    EXPECT_LT(at(edge - 3).g, 250);
    EXPECT_GT(at(edge - 3).g, 150);
    if (edge > 30) {
      EXPECT_EQ(at(edge - 30), kRed);
    }
  }
}

// Over a kept picture, or over the black ground alone, a wipe shows what lies below it.
TEST(Groups, AWipeShowsWhatLiesBelowItFrameAfterFrame) {
  FrameLayer white = Solid(kWhite);
  white.resourceId = NewPictureKey();
  FrameLayer incoming = InGroup(1, Layer(Bgra(Quadrants(64, 36))));
  incoming.resourceId = NewPictureKey();
  Renderer renderer;
  for (int frame = 0; frame < 4; ++frame) {
    const Image image = renderer.Draw(Frame({white, Wipe(1, 50), incoming}));
    EXPECT_EQ(Corners(image), "RWBW") << frame;
    EXPECT_EQ(image.At(180, 9).a, 255) << frame;
  }
  for (int frame = 0; frame < 3; ++frame) {
    const Image image = renderer.Draw(Frame({Wipe(1, 50), incoming}));
    EXPECT_EQ(Corners(image), "RKBK") << frame;
    EXPECT_EQ(image.At(180, 9).a, 255) << frame;
  }
}

// A filter over a wipe of kept pictures may be drawn into them instead, when that gives the same
// picture: a factor that changes from place to place does, a curve or a blur does not.
TEST(Groups, AFilterOverAWipeShowsTheSameWhereverItIsDrawn) {
  const TempDir folder;
  const auto filter = [&](const std::string& name, const std::string& colour) {
    return WriteFile(folder / (name + ".frag"),
                     "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
                     "vec4 At(vec2 at) { return texture2D(inputImageTexture, at); }\n"
                     "void main() { vec2 at = textureCoordinate; gl_FragColor = " +
                         colour + "; }");
  };
  const std::string filters[] = {
      filter("shade", "vec4(At(at).rgb * (0.3 + 0.7 * at.x * at.y), At(at).a)"),
      filter("curve", "At(at) * At(at)"),
      filter("blur", "0.5 * (At(at - vec2(0.02, 0.0)) + At(at + vec2(0.02, 0.0)))"),
  };
  FrameLayer below = InGroup(0, Layer(Bgra(Ramp(192, 108))));
  below.resourceId = NewPictureKey();
  FrameLayer incoming = InGroup(1, Layer(Bgra(Quadrants(64, 36))));
  incoming.resourceId = NewPictureKey();
  for (const std::string& path : filters) {
    const FrameList frame = Frame(
        {GroupLayer(0), below, Wipe(1, 45), incoming, CompositeLayer({{VFT_ID_SHADER, path}})});
    Renderer renderer;
    const Image first = renderer.Draw(frame);
    for (int count = 1; count < 4; ++count) {
      const Image difference = Difference(renderer.Draw(frame), first);
      EXPECT_LE(static_cast<int>(std::ranges::max(difference.bgra)), 2) << path << " " << count;
    }
  }
}

TEST(Groups, AGroupIsDrawnOnceAndAsOnePicture) {
  FrameLayer fade = GroupLayer(1);
  fade.transparency = 50;
  const Image image = Renderer().Draw(Frame({Solid(kBlue), Wipe(1, 50), InGroup(1, Solid(kGreen)),
                                             InGroup(1, Solid(kRed)), fade, GroupLayer(1)}));
  EXPECT_TRUE(Near(image.At(9, 9), {128, 0, 128}, 2));
  EXPECT_EQ(image.At(180, 9), kBlue);
}

TEST(Groups, AGroupMovesWithItsShowRectangle) {
  FrameLayer group = GroupLayer(0);
  group.show = {96, 0, 192, 54};
  const Image image = Renderer().Draw(Frame({InGroup(0, Layer(Bgra(Quadrants(64, 36)))), group}));
  EXPECT_EQ(Corners(image, {0.5, 0, 1, 0.5}), "RGBY");
  EXPECT_EQ(image.At(9, 99), kBlack);
}

TEST(BlendTrees, CombineTheirChildren) {
  const struct {
    BlendType type;
    Color expected;
  } cases[] = {{BlendType::Replace, kGrey},
               {BlendType::Mask, {100, 50, 128}},
               {BlendType::Screen, {228, 178, 128}},
               {BlendType::Add, {255, 228, 128}}};
  Renderer renderer;
  const FrameLayer left = Solid({200, 100, 0}, {}, {0, 0, 96, 54});
  const FrameLayer right = Layer(Nv12(Image(8, 8, kGrey)), {}, {0, 0, 96, 54});
  for (const auto& [type, expected] : cases) {
    const Image image = renderer.Draw(Frame({Solid(kBlue), TreeLayer(left, right, type)}));
    EXPECT_TRUE(Near(image.At(9, 9), expected, 2)) << static_cast<int>(type);
    EXPECT_EQ(image.At(9, 99), kBlue);
  }
}

TEST(BlendTrees, EachTreeSeesAllThatLiesBelowIt) {
  FrameLayer trees =
      TreeLayer(CompositeLayer({}), Solid(kGreen, {}, {0, 0, 96, 54}), BlendType::Screen);
  trees.blend_trees.push_back(
      TreeLayer(CompositeLayer({}), Solid(kBlue, {}, {96, 54, 192, 108}), BlendType::Screen)
          .blend_trees.front());
  EXPECT_EQ(Corners(Renderer().Draw(Frame({Layer(Nv12(Quadrants(64, 36))), trees}))), "YGBW");
}

TEST(WholePictureMosaic, CoversItsShowRectangleAtAnyRenderSize) {
  FrameLayer mosaic = CompositeLayer({{VFT_ID_MOSAIC}});
  mosaic.show = {40, 0, 80, 20};
  const Image ramp = Ramp(384, 216);
  const Image image = Renderer().Draw(Frame({Layer(Bgra(ramp)), mosaic}), {384, 216});
  EXPECT_TRUE(Near(image.At(80, 0), ramp.At(100, 0), 2));
  EXPECT_TRUE(Near(image.At(159, 39), ramp.At(140, 0), 2));
  EXPECT_EQ(image.At(79, 0), ramp.At(79, 0));
  EXPECT_EQ(image.At(80, 40), ramp.At(80, 40));
}

// A picture of one pixel is a colour; over the whole frame and opaque, it replaces all below it.
TEST(StillPictures, OfOnePixelAreTheirColourWhereverTheyReach) {
  const auto pixel = [](Color color) { return Bgra(Image(1, 1, color)); };
  FrameLayer faded = Layer(pixel(kRed));
  faded.transparency = 50;
  const struct {
    const char* what;
    FrameLayer layer;
    Color inside, outside;
  } cases[] = {
      {"opaque", Layer(pixel(kRed)), kRed, kRed},
      {"in a corner", Layer(pixel(kRed), {}, {0, 0, 96, 54}), kRed, kBlue},
      {"translucent", Layer(pixel({255, 0, 0, 128})), {128, 0, 127}, {128, 0, 127}},
      {"faded", faded, {128, 0, 127}, {128, 0, 127}},
  };
  Renderer renderer;
  for (const auto& [what, layer, inside, outside] : cases) {
    const Image image = renderer.Draw(Frame({Solid(kBlue), layer}));
    EXPECT_TRUE(Near(image.At(10, 10), inside, 2)) << what;
    EXPECT_TRUE(Near(image.At(180, 100), outside, 2)) << what;
  }
}

// A still picture that stands for several frames is drawn once and then shown as it was kept,
// whether it lies in a group or straight on the frame.
TEST(StillPictures, AreKeptOnlyWhileNothingChangesThem) {
  FrameLayer still = Layer(Bgra(Quadrants(64, 36)));
  still.resourceId = NewPictureKey();
  FrameLayer moved = still;
  moved.show = {0, 0, 96, 54};
  FrameLayer faded = still;
  faded.transparency = 50;
  // Another picture drawn over the kept one, and gone in the next frame.
  const FrameLayer white_corner = Solid(kWhite, {}, {0, 0, 48, 27});

  for (const bool grouped : {true, false}) {
    // Each layer a scene of its own, or none.
    const auto frame = [&](std::vector<FrameLayer> layers) {
      std::vector<FrameLayer> stack;
      for (int id = 0; FrameLayer & layer : layers) {
        stack.push_back(grouped ? InGroup(id, layer) : layer);
        if (grouped) stack.push_back(GroupLayer(id++));
      }
      return Frame(stack);
    };
    Renderer renderer;
    for (int count = 0; count < 3; ++count) {
      EXPECT_EQ(Corners(renderer.Draw(frame({still}))), "RGBY") << grouped;
    }
    EXPECT_EQ(renderer.Draw(frame({still, white_corner})).At(9, 9), kWhite) << grouped;
    const Image after_corner = renderer.Draw(frame({still}));
    EXPECT_EQ(Corners(after_corner), "RGBY") << grouped;
    EXPECT_EQ(after_corner.At(9, 9), kRed) << grouped;

    const Image small = renderer.Draw(frame({moved}));
    EXPECT_EQ(Corners(small, {0, 0, 0.5, 0.5}), "RGBY") << grouped;
    EXPECT_EQ(small.At(180, 99), kBlack) << grouped;
    EXPECT_TRUE(Near(renderer.Draw(frame({faded})).At(9, 99), {0, 0, 128}, 2)) << grouped;
    EXPECT_EQ(Corners(renderer.Draw(frame({still}))), "RGBY") << grouped;
  }
}

}  // namespace
}  // namespace tavrel::test
