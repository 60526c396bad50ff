/*
 * Runs single effects through the two ways of applying a FilterCtx and compares the results with
 * hand-worked numbers. A test fills EffectParams, registers them over a time window, and reads the
 * outcome either as preview layers, whose rectangles and transparency are checked directly, or as
 * a CPU frame, judged by its painted bounds and corner colours. Most sources are four coloured
 * quadrants, so a wrong crop, turn or mirror shows up as a wrong letter. The helpers that take
 * EffectParams build a fresh FilterCtx per call, while tests of caching keep one context across
 * several calls.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "../timeline_support.h"
#include "engine/effect/color_effects.h"
#include "engine/effect/filter_ctx.h"
#include "media/picture/test_pictures.h"
#include "support/files.h"
#include "support/results.h"

namespace tavrel::test {
namespace {

using Motion = EffectMotionId;
using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;

constexpr Size kSourceSize{80, 40};
constexpr Rect kWhole = WholeOf(kSourceSize);
constexpr Rect kShow{20, 10, 100, 50};
// Its edges lie 40, 20, 80 and 40 beyond those of kShow, so a quarter of the way between the two
// is the whole-numbered {30, 15, 120, 60} that the tables below expect.
constexpr Rect kFarShow{60, 30, 180, 90};

/// It starts after its group does, so every case also checks that the clocks agree.
constexpr TimeRange kWindow{2 * kSecond, 6 * kSecond};

// The window is four seconds long, so At(25) is one second into it, three seconds on the timeline,
// and At(100) is its end.
constexpr int64_t At(double percent) {
  return kWindow.start + static_cast<int64_t>(kWindow.Length() * percent / 100);
}

// Copies the pixels, so the image may be a temporary. The key defaults to 0, which marks a picture
// with no identity to cache by. The display size starts out equal to the stored size, and tests of
// turned or reduced pictures overwrite it.
SourcePicture SourceOf(const Image& image, uint64_t key = 0) {
  return {.fmt = KernelPixFmt::BgraPicture,
          .picture = std::make_shared<const Picture>(CopyPicture(ViewOf(image))),
          .key = key,
          .display_size = {image.width, image.height}};
}

// Red is top left, green top right, blue bottom left and yellow bottom right. Corners names them
// in that order, so the whole picture reads RGBY and its right half GGYY.
SourcePicture QuadrantSource() {
  return SourceOf(Quadrants(kSourceSize.width, kSourceSize.height));
}

FilterCtx FilterOf(const EffectParams& params, TimeRange window = kWindow) {
  FilterCtx filter;
  EXPECT_EQ(apiFilterAddFilter(filter, params, window), kOk);
  return filter;
}

// An effect that is not showing still gives kOk, with an empty list. Tests that need a layer
// therefore use at(0), which throws on an empty list instead of reading past it.
std::vector<FrameLayer> Layers(FilterCtx& filter, int64_t time, const SourcePicture& source) {
  FrameList frame;
  EXPECT_EQ(apiFilterProcessPreviewFrame(filter, time, source, frame), kOk);
  return frame.layers;
}

std::vector<FrameLayer> Layers(const EffectParams& params, int64_t time,
                               const SourcePicture& source = QuadrantSource()) {
  FilterCtx filter = FilterOf(params);
  return Layers(filter, time, source);
}

// Takes the source by value because it marks it as oriented, which tells the processor that the
// pixels already stand the right way up whatever angle and flip say.
Image Painted(const EffectParams& params, int64_t time, SourcePicture source = QuadrantSource(),
              Color background = kBlack) {
  FilterCtx filter = FilterOf(params);
  Image frame(kFrameSize.width, kFrameSize.height, background);
  source.oriented = true;
  EXPECT_EQ(apiFilterProcessFrame(filter, time, source, ViewOf(frame)), kOk);
  return frame;
}

/// The bounds of all that is not black.
Rect PaintedBounds(const Image& image) {
  std::optional<Rect> bounds;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) == kBlack) continue;
      const Rect pixel = Moved({0, 0, 1, 1}, x, y);
      const Rect old = bounds.value_or(pixel);
      // Rows are scanned from the top down, so the first pixel found fixes the top and the latest
      // one the bottom. Only left and right need a minimum and a maximum.
      bounds = Rect{std::min(old.left, pixel.left), old.top, std::max(old.right, pixel.right),
                    pixel.bottom};
    }
  }
  return bounds.value_or(Rect{});
}

std::string CornersIn(const Image& image, const Rect& rect) {
  // Corners takes its region as fractions of the image, so the pixel edges are divided by the
  // width and height first.
  const Rect part = Scaled(rect, 1.0F / image.width, 1.0F / image.height);
  return Corners(image, {part.left, part.top, part.right, part.bottom});
}

void ExpectRect(const Rect& actual, const Rect& expected) {
  const auto edges = [](const Rect& r) { return std::vector{r.left, r.top, r.right, r.bottom}; };
  EXPECT_THAT(edges(actual), Pointwise(FloatNear(0.01F), edges(expected)));
}

EffectParams Moving(Motion motion, Rect from = kShow, Rect to = kFarShow) {
  return {.motion = motion, .show_start = from, .show_end = to};
}

// The mode and variant go into a different field for each motion: wipe for WipeIn, slide_out
// otherwise. Both motions number their modes from 0, but a number does not mean the same side in
// both.
EffectParams Wipe(Motion motion, int mode, int variant = 0) {
  EffectParams params = Moving(motion);
  (motion == Motion::WipeIn ? params.wipe : params.slide_out) = {WipeMode{mode}, variant};
  return params;
}

// An empty end crop means that the start crop holds for the whole window, as the "no end crop"
// case checks.
EffectParams Cropped(EffectParams params, Rect from, Rect to = {}) {
  params.rt_clip_start = from;
  params.rt_clip_end = to;
  return params;
}

TEST(PreviewEffects, PlaceEachMotionAQuarterOfTheWayThrough) {
  const Rect moved{30, 15, 120, 60};
  // Worked cases: "move" goes from left edge 20 to 60 and is at 30. In "pan" the end crop's left
  // edge of 21.9 counts as 21, giving 5.25 and not 5.475. In "zoom from all" the empty start crop
  // stands for the whole 80 by 40 picture, giving {10, 5, 80, 40}. "wipe a crop" shows the right
  // quarter of a crop 40 wide, so 38 to 48.
  const struct {
    const char* name;
    EffectParams params;
    Rect show;
    Rect clip;
  } cases[] = {
      {"own size", {}, kWhole, kWhole},
      {"pan",
       Cropped(Moving(Motion::PanZoom), {0, 0, 40, 20}, {21.9F, 8, 80, 40}),
       kShow,
       {5.25F, 2, 50, 25}},
      {"no end crop", Cropped(Moving(Motion::PanZoom), {8, 4, 40, 20}), kShow, {8, 4, 40, 20}},
      {"zoom from all",
       Cropped(Moving(Motion::PanZoom), {}, {40, 20, 80, 40}),
       kShow,
       {10, 5, 80, 40}},
      {"move", Moving(Motion::Move), moved, kWhole},
      {"shrink", Moving(Motion::MoveShrinking), moved, kWhole},
      {"no end", Moving(Motion::Move, kShow, {}), kShow, kWhole},
      {"from the left", Moving(Motion::Move, {-80, 10, 0, 50}, kShow), {-55, 10, 25, 50}, kWhole},
      {"from above",
       Moving(Motion::Move, {20, -40, 100, 0}, kShow),
       {20, -27.5, 100, 12.5},
       kWhole},
      {"to the corner", Moving(Motion::Move, kWhole, {-80, -40, 0, 0}), {-20, -10, 60, 30}, kWhole},
      {"fade", Cropped(Moving(Motion::FadeIn), {8, 4, 40, 20}), moved, kWhole},
      {"wipe left", Wipe(Motion::WipeIn, 0), {20, 10, 40, 50}, {0, 0, 20, 40}},
      {"wipe top", Wipe(Motion::WipeIn, 1), {20, 10, 100, 20}, {0, 0, 80, 10}},
      {"wipe right", Wipe(Motion::WipeIn, 2), {80, 10, 100, 50}, {60, 0, 80, 40}},
      {"wipe bottom", Wipe(Motion::WipeIn, 3), {20, 40, 100, 50}, {0, 30, 80, 40}},
      {"wipe other", Wipe(Motion::WipeIn, 4), kShow, kWhole},
      {"wipe sideways", Wipe(Motion::WipeIn, 5), {50, 10, 70, 50}, {30, 0, 50, 40}},
      {"wipe up and down", Wipe(Motion::WipeIn, 6), {20, 25, 100, 35}, {0, 15, 80, 25}},
      {"wipe a crop",
       Cropped(Wipe(Motion::WipeIn, 2), {8, 4, 48, 24}),
       {80, 10, 100, 50},
       {38, 4, 48, 24}},
      {"out right", Wipe(Motion::SlideOut, 0), {40, 10, 100, 50}, {0, 0, 60, 40}},
      {"out down", Wipe(Motion::SlideOut, 1), {20, 20, 100, 50}, {0, 0, 80, 30}},
      {"out left", Wipe(Motion::SlideOut, 2), {20, 10, 80, 50}, {20, 0, 80, 40}},
      {"out up", Wipe(Motion::SlideOut, 3), {20, 10, 100, 40}, {0, 10, 80, 40}},
      {"out other", Wipe(Motion::SlideOut, 5), kShow, kWhole},
      {"shake", Moving(Motion::Shake), {20, 12, 100, 52}, kWhole},
      {"shake sideways",
       {.motion = Motion::Shake,
        .show_start = kShow,
        .shake = {ShakeRecord::Mode::Horizontal, 3 * kSecond}},
       {19, 10, 99, 50},
       kWhole},
      {"still", Cropped(Moving(Motion::Still), {8, 4, 40, 20}, kWhole), kShow, {8, 4, 40, 20}},
      {"renderer's", Moving(Motion{5000}), moved, kWhole},
  };
  for (const auto& [name, params, show, clip] : cases) {
    SCOPED_TRACE(name);
    const auto layers = Layers(params, At(25));
    ASSERT_EQ(layers.size(), 1U);
    ExpectRect(layers[0].show, show);
    ExpectRect(layers[0].clip, clip);
    // A motion the engine leaves to the renderer still gets its interpolated rectangle, and its
    // number is passed on in move_id. The other motions here are placed completely by show and
    // clip and carry -1.
    EXPECT_EQ(layers[0].move_id, params.motion == Motion{5000} ? 5000 : -1);
  }
  // An unknown motion yields no layer, but it is not an error: Layers also expects kOk.
  EXPECT_TRUE(Layers(Moving(Motion{7}), At(25)).empty());
}

TEST(CpuEffects, PaintEachMotionAQuarterOfTheWayThrough) {
  // The processor numbers wipe sides differently from the preview: mode 0 uncovers the right
  // quarter here and the left one there. The variant decides which part of the picture fills the
  // strip: "wipe 0" shows the right edge in place, GGYY, while "push 0" brings the left edge in
  // first, RRBB. The three moves share the corner (30, 15) and differ in size: 80 by 40 for
  // "move", 70 by 35 for "shrink" and 90 by 45 for "grow".
  const struct {
    const char* name;
    EffectParams params;
    Rect bounds;
    const char* corners;
  } cases[] = {
      {"crop", Cropped(Moving(Motion::PanZoom), {40, 0, 80, 40}), kShow, "GGYY"},
      {"move", Moving(Motion::Move), {30, 15, 110, 55}, "RGBY"},
      {"shrink", Moving(Motion::MoveShrinking), {30, 15, 100, 50}, "RGBY"},
      {"grow", Moving(Motion::MoveGrowing), {30, 15, 120, 60}, "RGBY"},
      {"from the left", Moving(Motion::Move, {-80, 10, 0, 50}, kShow), {0, 10, 25, 50}, "GGYY"},
      {"wipe 0", Wipe(Motion::WipeIn, 0), {80, 10, 100, 50}, "GGYY"},
      {"wipe 1", Wipe(Motion::WipeIn, 1), {20, 40, 100, 50}, "BYBY"},
      {"wipe 2", Wipe(Motion::WipeIn, 2), {20, 10, 40, 50}, "RRBB"},
      {"wipe 3", Wipe(Motion::WipeIn, 3), {20, 10, 100, 20}, "RGRG"},
      {"push 0", Wipe(Motion::WipeIn, 0, 1), {80, 10, 100, 50}, "RRBB"},
      {"push 3", Wipe(Motion::WipeIn, 3, 1), {20, 10, 100, 20}, "BYBY"},
      {"between rectangles", Wipe(Motion::WipeIn, 4), {30, 15, 120, 60}, "RGBY"},
      {"out 0", Wipe(Motion::SlideOut, 0), {20, 10, 80, 50}, "RGBY"},
      {"out 3", Wipe(Motion::SlideOut, 3), {20, 20, 100, 50}, "RGBY"},
      {"growing 1", Wipe(Motion::SlideOut, 1, 1), {20, 40, 100, 50}, "BYBY"},
      {"growing 2", Wipe(Motion::SlideOut, 2, 1), {20, 10, 40, 50}, "RRBB"},
      {"shake", Moving(Motion::Shake), {20, 12, 100, 52}, "RGBY"},
  };
  for (const auto& [name, params, bounds, corners] : cases) {
    SCOPED_TRACE(name);
    const Image frame = Painted(params, At(25));
    ExpectRect(PaintedBounds(frame), bounds);
    EXPECT_EQ(CornersIn(frame, bounds), corners);
  }
  // These two give a layer in the preview but paint nothing on the processor, so the bounds come
  // back as the empty rectangle.
  for (const EffectParams& params : {Wipe(Motion::WipeIn, 5), Moving(Motion{5000})}) {
    ExpectRect(PaintedBounds(Painted(params, At(25))), {});
  }
  // A fading picture keeps its own size, and a still one is screened over the frame.
  ExpectRect(PaintedBounds(Painted(Moving(Motion::FadeIn, kFarShow, kShow), At(25))),
             {50, 25, 130, 65});
  // The point (25, 15) lies in the red quadrant of kShow. Red screened over a green background
  // keeps both channels full, which is yellow; plain painting would have left red.
  EXPECT_EQ(Painted(Moving(Motion::Still), At(25), QuadrantSource(), kGreen).At(25, 15), kYellow);
}

TEST(Effects, FadeOnBothEngines) {
  // Transparency runs from 0, opaque, to 100, invisible. A quarter second into the one-second fade
  // in, 100 has come down to 75; a quarter second before the end, the fade out has covered three
  // quarters of the way to 80, which is 60.
  const EffectParams fades{
      .fade_in = kSecond, .fade_out = kSecond, .transparency_in = 100, .transparency_out = 80};
  EffectParams veiled = fades;
  // The preview fades from and to the base, while the processor leaves the base out. With a base
  // of 20, the preview gives 100 - 80 / 4 = 80 during the fade in and 20 + 60 * 3 / 4 = 65 during
  // the fade out, against 75 and 60 on the processor.
  veiled.base_transparency = 20;
  // Stands for no layer at all, which differs from a layer at 100. Just after the window the
  // preview still returns a layer if the effect fades out, held at its final 80, and none
  // otherwise.
  constexpr int kHidden = -1;
  const struct {
    EffectParams params;
    int64_t time;
    int preview;
    int cpu;
  } cases[] = {
      {fades, kWindow.start - 1, kHidden, 100},
      {fades, kWindow.start + kSecond / 4, 75, 75},
      {fades, At(50), 0, 0},
      {fades, kWindow.end - kSecond / 4, 60, 60},
      {fades, kWindow.end + 1, 80, 100},
      {{}, kWindow.end + 1, kHidden, 100},
      {veiled, kWindow.start + kSecond / 4, 80, 75},
      {veiled, At(50), 20, 0},
      {veiled, kWindow.end - kSecond / 4, 65, 60},
      {{.motion = Motion::FadeIn}, At(25), 75, 75},
      {{.motion = Motion::FadeOut}, At(25), 25, 25},
      {{.motion = Motion::FadeOut, .transparency_in = 20, .transparency_out = 60}, At(25), 30, 30},
      {{.motion = Motion::WipeIn}, At(0), 100, 100},
      {{.motion = Motion::SlideOut}, At(99.8), 100, 100},
  };
  const SourcePicture white = SourceOf(Image(8, 8, kWhite));
  for (const auto& [params, time, preview, cpu] : cases) {
    SCOPED_TRACE(testing::Message() << "motion " << static_cast<int>(params.motion) << " " << time);
    const auto layers = Layers(params, time, white);
    EXPECT_EQ(layers.empty() ? kHidden : layers[0].transparency, preview);
    // The white source covers pixel (0, 0) of a black frame, so the brightness there measures
    // opacity: a transparency of 75 leaves 63 of 255.
    EXPECT_NEAR(Painted(params, time, white).At(0, 0).g, 255 * (100 - cpu) / 100, 2);
  }
}

TEST(Effects, AnOpenWindowNeitherMovesNorFadesOut) {
  EffectParams params = Moving(Motion::Move);
  params.fade_out = kSecond;
  params.transparency_out = 100;
  // An empty range leaves the window open. With no length there is no progress to compute, so the
  // motion stays at its start and the fade out has no end to count back from.
  FilterCtx filter = FilterOf(params, {});
  const FrameLayer layer = Layers(filter, 9 * kSecond, QuadrantSource()).at(0);
  ExpectRect(layer.show, kShow);
  EXPECT_EQ(layer.transparency, 0);
}

TEST(Effects, WipeFromTheViewersLeftHoweverThePictureIsStored) {
  // Stored at half size. The strip that ends up on the left of the screen is a quarter of it.
  const struct {
    // The clip is in stored pixels, so it has to undo both turn and flip. At 90 degrees clockwise
    // the bottom row ends up on the left, giving {0, 30, 80, 40}. The flip acts after the turn, on
    // what the viewer sees: mirrored, the left side comes from the top row instead, {0, 0, 80,
    // 10}.
    int angle;
    int flip;
    Rect clip;
  } cases[] = {
      {0, kFlipHorizontal, {60, 0, 80, 40}},
      {0, kFlipVertical, {0, 0, 20, 40}},
      {90, 0, {0, 30, 80, 40}},
      {90, kFlipHorizontal, {0, 0, 80, 10}},
      {180, 0, {60, 0, 80, 40}},
      {270, 0, {0, 0, 80, 10}},
  };
  for (const auto& [angle, flip, clip] : cases) {
    SCOPED_TRACE(testing::Message() << angle << " degrees, flip " << flip);
    SourcePicture source = QuadrantSource();
    source.display_size = Turned({160, 80}, angle);
    source.angle = angle;
    source.flip = flip;
    const FrameLayer layer = Layers(Wipe(Motion::WipeIn, 0), At(25), source).at(0);
    ExpectRect(layer.show, {20, 10, 40, 50});
    ExpectRect(layer.clip, clip);
    EXPECT_EQ(layer.angle, angle);
    EXPECT_EQ(layer.flip, flip);

    // The processor's pixels are the right way round already.
    const Image frame = Painted(Wipe(Motion::WipeIn, 2), At(25), source);
    // On the processor it is mode 2 that uncovers the left strip, which makes its bounds equal to
    // the layer's show.
    EXPECT_EQ(CornersIn(frame, layer.show), "RRBB");
  }
}

TEST(Effects, KeyFramedCropsFollowTheFilesClock) {
  // Key times are positions in the file, so At(50) stays fixed while file_time varies. Before the
  // first key the whole picture shows, and after the last key its rectangle holds. At 10.51 s the
  // way from the first key to the second is 0.51 / 2 = 0.255, which moves the left edge to 10.2.
  // The crop in params, {1, 1, 2, 2}, is overridden throughout.
  const RectKeyframe track[] = {{{0, 0, 40, 20}, 10 * kSecond},
                                {{40, 20, 80, 40}, 12 * kSecond},
                                {{40, 0, 80, 20}, 13 * kSecond}};
  SourcePicture source = QuadrantSource();
  source.key_rects = track;
  const EffectParams params = Cropped(Moving(Motion::PanZoom), {1, 1, 2, 2});
  const std::pair<int64_t, Rect> cases[] = {{9 * kSecond, kWhole},
                                            {10'510'000, {10.2F, 5.1F, 50.2F, 25.1F}},
                                            {12 * kSecond, track[1].rect},
                                            {20 * kSecond, track[2].rect}};
  for (const auto& [file_time, clip] : cases) {
    source.file_time = file_time;
    ExpectRect(Layers(params, At(50), source).at(0).clip, clip);
  }
  EXPECT_EQ(CornersIn(Painted(params, At(50), source), kShow), "GGGG");
  // In mirrored pixels, the same part of the source lies on the other side.
  source.flip = kFlipHorizontal;
  EXPECT_EQ(CornersIn(Painted(params, At(50), source), kShow), "RRRR");
}

TEST(PreviewEffects, CarryRotationPointsAndTheItemsFilters) {
  const FilterItem filters[] = {{VFT_ID_BRIGHT, 7}};
  SourcePicture source = QuadrantSource();
  source.filter = filters;
  source.display_size = Turned(kSourceSize, 90);
  source.angle = 90;
  source.flip = kFlipVertical;
  // Track times count from the start of the window, so the second entry takes effect exactly at
  // At(25) and not one tick sooner. Its transparency of 40 replaces the base of 10, whereas the
  // first entry's -1 leaves the base in force. Rotation has gone a quarter of the way down from
  // 360, to 270.
  EffectParams params{.rt_clip_start = {0, 0, 20, 40},
                      .point_track = {{0, -1, {{1, 2}}}, {kSecond, 40, {{3, 4}, {5, 6}}}},
                      .rotation_start = 360,
                      .base_transparency = 10};

  const FrameLayer before = Layers(params, At(25) - 1, source).at(0);
  EXPECT_THAT(before.points, ElementsAre(Point{1, 2}));
  EXPECT_EQ(before.transparency, 10);
  const FrameLayer layer = Layers(params, At(25), source).at(0);
  EXPECT_THAT(layer.points, ElementsAre(Point{3, 4}, Point{5, 6}));
  EXPECT_EQ(layer.transparency, 40);
  EXPECT_EQ(layer.rotation, 270);
  EXPECT_EQ(layer.filter.size(), 1U);

  params.motion = Motion::Still;
  const FrameLayer still = Layers(params, At(25), source).at(0);
  EXPECT_EQ(still.rotation, 0);
  EXPECT_TRUE(still.filter.empty());
  // But it shows the same part of the picture, the same way up.
  ExpectRect(still.clip, layer.clip);
  EXPECT_EQ(still.angle, 90);
  EXPECT_EQ(still.flip, kFlipVertical);
}

TEST(ColorEffects, ApplyInOrderAndKeepAlpha) {
  const auto after = [](const FilterItemList& effects, Image image) {
    EXPECT_EQ(FilterDoEffectFrame(effects, ViewOf(image)), kOk);
    return image;
  };
  const Image red(2, 2, {255, 0, 0, 128});
  EXPECT_EQ(after({{VFT_ID_GRAY}}, red).At(1, 1), (Color{76, 76, 76, 128}));
  EXPECT_EQ(after({{VFT_ID_DARK}}, red).At(1, 1), (Color{106, 0, 0, 128}));
  // Gray turns 255 red into 76, and dark then scales by about 106 / 255, which makes 32. Alpha
  // stays at 128 in all of these.
  EXPECT_EQ(after({{VFT_ID_GRAY}, {VFT_ID_DARK}}, red).At(1, 1), (Color{32, 32, 32, 128}));
  // An effect with no colour work to do here reports kOk and leaves the pixels alone.
  EXPECT_EQ(after({{VFT_ID_MOSAIC}}, red).bgra, red.bgra);

  // The expected values fit an average along the row alone: 21 pixels around x = 39 hold 11 red
  // and 10 green ones, so 133 and 121. No blue gets in, although the blue quadrant begins on the
  // very next row.
  const Image blurred = after({{VFT_ID_BOX_BLUR}}, Quadrants(80, 40));
  EXPECT_EQ(blurred.At(39, 19), (Color{133, 121, 0}));
  EXPECT_EQ(blurred.At(10, 20), kBlue);
}

TEST(ColorEffects, WorkOnACopyThatIsKeptForAStillPicture) {
  const EffectParams gray{.color_effects = {{VFT_ID_GRAY}}};
  FilterCtx filter = FilterOf(gray);
  const SourcePicture still = SourceOf(Image(8, 8, kRed), NewPictureKey());
  const FrameLayer first = Layers(filter, At(0), still).at(0);
  const FrameLayer second = Layers(filter, At(50), still).at(0);
  EXPECT_EQ(ImageOf(*still.picture).At(0, 0), kRed);
  // The altered copy needs an identity of its own. Under the source's key, a renderer that caches
  // by resourceId could show the unaltered picture.
  EXPECT_THAT(first.resourceId, testing::Not(testing::AnyOf(0U, still.key)));
  EXPECT_EQ(second.picture, first.picture);
  EXPECT_EQ(second.resourceId, first.resourceId);

  const SourcePicture other = SourceOf(Image(8, 8, kGreen), NewPictureKey());
  // A new source key replaces the cached copy: green turns into gray 149. The layer returned
  // earlier must keep its own pixels, which the next line checks.
  EXPECT_EQ(ImageOf(*Layers(filter, At(50), other).at(0).picture).At(0, 0).r, 149);
  EXPECT_EQ(ImageOf(*first.picture).At(0, 0).r, 76);
  EXPECT_EQ(Painted(gray, At(50), still).At(0, 0), (Color{76, 76, 76}));

  Picture white = AllocPicture(KernelPixFmt::Nv12, {8, 8});
  std::fill_n(white.pixels.get(), white.byte_count, 128);
  // The first fill sets both planes to the neutral 128, and this one then raises luma alone to
  // 235, video white. In the other order the luma would be lost.
  std::fill(white.pixels.get(), white.Chroma(), 235);
  const SourcePicture video{.fmt = KernelPixFmt::Nv12,
                            .picture = std::make_shared<const Picture>(std::move(white)),
                            .display_size = {8, 8}};
  const FrameLayer dark = Layers({.color_effects = {{VFT_ID_DARK}}}, At(50), video).at(0);
  EXPECT_EQ(dark.fmt, KernelPixFmt::Bgra);
  // A video picture has key 0, so its altered copy gets no identity either and cannot be taken for
  // a cached one.
  EXPECT_EQ(dark.resourceId, 0U);
  EXPECT_TRUE(Near(ImageOf(*dark.picture).At(4, 4), {106, 106, 106}, 1));
}

std::string LeftHalfWhite() {
  Image image(16, 16);
  image.Fill({0, 0, 0.5, 1}, kWhite);
  return ImageFixture(image);
}

TEST(Overlays, AGreyPictureIsLoadedOnceAndItsMarksFollowTheProgress) {
  FilterCtx filter = FilterOf({.gray_picture = GrayPictureRecord{LeftHalfWhite()}});
  int asked = 0;
  // This loader is asked but supplies no picture, so the file itself is read. The count shows that
  // two frames lead to one request.
  filter.pCBLoadImage = [&](const std::string&, LoadImageMode, LoadImageRequest&) {
    ++asked;
    return 0;
  };
  const SourcePicture group{.fmt = KernelPixFmt::Group, .display_size = kFrameSize};
  const FrameOverlay half = Layers(filter, At(50), group).at(0).overlay.value();
  const FrameOverlay done = Layers(filter, At(100), group).at(0).overlay.value();
  EXPECT_EQ(Corners(ImageOf(*half.picture)), "WKWK");
  // The marks are progress on a scale of 255, so halfway gives 127.
  EXPECT_EQ(half.mark1, 127);
  EXPECT_EQ(half.mark2, 127);
  EXPECT_EQ(done.key, half.key);
  EXPECT_LT(done.mark1, FrameOverlay::kMaskMark) << "a finished wipe would become a mask";
  EXPECT_EQ(asked, 1);

  // Dropping the cache makes the context ask again, and this time the picture the loader hands
  // over is used in place of the file.
  apiFilterResetCache(filter);
  filter.pCBLoadImage = [](const std::string&, LoadImageMode, LoadImageRequest& request) {
    request = {.size = kSourceSize, .picture = QuadrantSource().picture};
    return kOk;
  };
  EXPECT_EQ(Corners(ImageOf(*Layers(filter, At(50), group).at(0).overlay->picture)), "RGBY");
}

TEST(Overlays, AMaskHidesWhatLiesUnderItsBlack) {
  const EffectParams masked{.mask = MaskRecord{LeftHalfWhite()}};
  EXPECT_EQ(Layers(masked, At(50)).at(0).overlay.value().mark1, FrameOverlay::kMaskMark);
  // The mask is white on its left half. There the source shows, red over blue; on the black half
  // the white background stays, hence RWBW.
  EXPECT_EQ(CornersIn(Painted(masked, At(50), QuadrantSource(), kWhite), kWhole), "RWBW");
}

TEST(Overlays, AnUnreadablePictureFails) {
  const TempDir dir;
  const std::string missing = dir / "missing.png";
  FilterCtx filter;
  // A grey picture is opened when the effect is added, so a bad path fails at once and no entry is
  // left behind. A mask is not read until a frame is processed, and FilterOf below therefore
  // succeeds with the same path.
  EXPECT_TRUE(
      FailsWith(apiFilterAddFilter(filter, {.gray_picture = GrayPictureRecord{missing}}, {}),
                ErrorKind::MediaNotOpened));
  EXPECT_TRUE(filter.entries.empty());

  filter = FilterOf({.mask = MaskRecord{missing}});
  FrameList frame;
  Image target(8, 8);
  EXPECT_TRUE(FailsWith(apiFilterProcessPreviewFrame(filter, At(0), QuadrantSource(), frame),
                        ErrorKind::PictureNotLoaded));
  EXPECT_TRUE(FailsWith(apiFilterProcessFrame(filter, At(0), QuadrantSource(), ViewOf(target)),
                        ErrorKind::PictureNotLoaded));
  EXPECT_EQ(filter.failed_path, missing);
}

}  // namespace
}  // namespace tavrel::test
