/*
 * Tests DrawnAlike, which compares two frame descriptions and tells whether they would give the
 * same pixels; no frame is drawn here. The frames are built from shared layers, so that picture
 * keys match unless a case replaces them. Shader files are written to a temporary folder, because
 * whether a later progress matters depends on what the shader reads.
 */
#include "render/compose/frame_alike.h"
#include "render_support.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

FrameLayer Still(const PictureRef& picture) {
  FrameLayer layer = Layer(picture);
  // A nonzero key stands for the picture's content, and each call makes a new one. Two layers from
  // separate calls therefore count as different pictures, even with equal pixels.
  layer.resourceId = NewPictureKey();
  return layer;
}

// Each case changes one thing in the second of two frames that show a still picture in a group,
// with a wipe and a whole-picture filter over it.
TEST(DrawnAlike, OnlyFramesThatDrawTheSamePixels) {
  TempDir folder;
  const std::string still_filter = WriteFile(
      folder / "still.frag",
      "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * 0.5; }");
  // This one reads time, so the same layers at another progress give other pixels; the filter
  // above reads no clock.
  const std::string timed_filter = WriteFile(
      folder / "timed.frag",
      "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture; uniform float time;\n"
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * time; }");

  // Made once and copied into the frames, so they share one key.
  const FrameLayer picture = InGroup(1, Still(Bgra(Quadrants(64, 36))));
  FrameLayer wipe = GroupLayer(1, {}, 40);
  // The wipe's picture has a key too; it has to be recognisable before two wipes can count as
  // alike.
  wipe.overlay = FrameOverlay{.picture = Bgra(Ramp(64, 4)), .key = NewPictureKey()};
  const auto frame = [&](const FrameLayer& group, const FrameLayer& layer, const std::string& path,
                         double filter_progress) {
    return Frame({group, layer, CompositeLayer({{VFT_ID_SHADER, path}}, filter_progress)});
  };
  const FrameList first = frame(GroupLayer(1), picture, still_filter, 10);

  // Takes a copy of the shared layer, applies the change to it and leaves the rest of the frame as
  // in the first one.
  const auto changed = [&](auto change) {
    FrameLayer layer = picture;
    change(layer);
    return frame(GroupLayer(1), layer, still_filter, 10);
  };
  // A wrong true would show an outdated picture, so doubt has to give false: a picture without a
  // key or a layer drawn by a callback cannot be compared.
  const struct {
    const char* what;
    FrameList second;
    bool alike;
  } cases[] = {
      {"the same", frame(GroupLayer(1), picture, still_filter, 10), true},
      {"a filter that ignores the clock, later", frame(GroupLayer(1), picture, still_filter, 20),
       true},
      {"a filter that follows the clock, later", frame(GroupLayer(1), picture, timed_filter, 20),
       false},
      {"another picture", changed([](FrameLayer& layer) { layer.resourceId = NewPictureKey(); }),
       false},
      {"a picture without a key", changed([](FrameLayer& layer) { layer.resourceId = 0; }), false},
      {"faded", changed([](FrameLayer& layer) { layer.transparency = 10; }), false},
      {"moved", changed([](FrameLayer& layer) { layer.show.left = 1; }), false},
      {"drawn by the host", changed([](FrameLayer& layer) {
         layer.user_draw.callback = [](int64_t, int, int, int, uint8_t*, void*) {};
       }),
       false},
      {"one layer more", Frame({GroupLayer(1), picture, picture}), false},
  };
  for (const auto& [what, second, alike] : cases) {
    EXPECT_EQ(DrawnAlike(first, second), alike) << what;
  }

  // A wipe draws alike only where it has come as far.
  FrameLayer later_wipe = wipe;
  later_wipe.progress = 41;
  // Equal progress gives true although the frames are built separately, so the comparison goes by
  // content; one step further, from 40 to 41, is enough for false.
  EXPECT_TRUE(
      DrawnAlike(frame(wipe, picture, still_filter, 0), frame(wipe, picture, still_filter, 0)));
  EXPECT_FALSE(DrawnAlike(frame(wipe, picture, still_filter, 0),
                          frame(later_wipe, picture, still_filter, 0)));
}

}  // namespace
}  // namespace tavrel::test
