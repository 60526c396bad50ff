/*
 * Runs the shader passes that change a picture. An effect makes its program current through the
 * painter, sets the uniforms from the picture's texture and then draws. Blur, chroma key, beauty
 * and host shaders draw into a successor canvas, which then takes the picture's place, while
 * mosaic and logo removal redraw only a region of it. When a program cannot be had, the effect
 * returns early and the picture stays as it is at that point.
 */
#include "render/compose/effects.h"

#include <array>

namespace tavrel {
namespace {

// Each step fills the gaps between the taps of the next, so three of them make a smooth bell. Its
// standard deviation is 34 pixels.
constexpr std::array<float, 3> kBlurSteps = {5, 10, 20};
constexpr float kMosaicBlockSize = 20;

// Shaders take colours as shares of full level: 255 becomes 1 and 51 becomes 0.2.
std::array<float, 3> ToColour(const std::array<uint8_t, 3>& rgb) {
  const auto share = [](uint8_t level) { return static_cast<float>(level) / UINT8_MAX; };
  return {share(rgb[0]), share(rgb[1]), share(rgb[2])};
}

// Settings outside 0 to 100 are cut to that range first, so 35 gives 0.35 and 150 gives 1.
float FromPercent(int value) { return static_cast<float>(std::clamp(value, 0, 100)) / 100; }

}  // namespace

// The program must be current and its uniforms set before this is called. It reads the old
// picture's texture, so the result goes to another canvas, and the old one is given up only after
// the draw.
void RunPass(Canvas& picture, bool keeps_alpha) {
  Canvas next = picture.Successor();
  // The result counts as opaque only if the picture was opaque and the effect leaves alpha alone.
  next.Draw({.whole = true, .opaque = keeps_alpha && picture.opaque()});
  picture = std::move(next);
}

// Three lengths in two directions make six passes, each blurring the result of the one before.
void ApplyBlur(Painter& painter, Canvas& picture, Point extent) {
  for (const float length : kBlurSteps) {
    for (const Point direction : {Point{length, 0}, Point{0, length}}) {
      ShaderProgram* program = painter.UseEffect(VFT_ID_MASK);
      if (!program) return;
      // RunPass has replaced the picture since the last turn, so its texture must be set again for
      // every pass.
      program->Set("inputImageTexture", picture.texture());
      program->Set("u_resolution", extent);
      program->Set("u_direction", direction);
      RunPass(picture);
    }
  }
}

void ApplyChromaKey(Painter& painter, Canvas& picture, Point extent, const ChromaKeyParam& key) {
  ShaderProgram* program =
      painter.UseEffect(VFT_ID_CHROMA_KEY, key.edge_size > 0 ? Define("FEATHER") : "");
  if (!program) return;
  // Nearest sampling hands the key test the stored colours, not mixtures of neighbours.
  program->Set("qt_Texture0", picture.texture(), Sampling::Nearest);
  program->Set("keyRGB1", ToColour(key.key_rgb1));
  program->Set("keyRGB2", ToColour(key.key_rgb2));
  program->Set("alphaLower", static_cast<float>(key.alpha_lower));
  program->Set("alphaUpper", static_cast<float>(key.alpha_upper));
  program->Set("edgeSize", static_cast<float>(key.edge_size));
  program->Set("textureSize", extent);
  // Keying makes pixels see-through, so even an opaque picture must not be marked opaque
  // afterwards.
  RunPass(picture, false);
}

void ApplyBeauty(Painter& painter, Canvas& picture, Point extent, const BeautyParam& beauty) {
  ShaderProgram* program =
      painter.UseEffect(VFT_ID_BEAUTY, beauty.blur > 0 ? Define("SMOOTH") : "");
  if (!program) return;
  program->Set("inputImageTexture", picture.texture(), Sampling::Nearest);
  program->Set("texutreSize", extent);
  program->Set("skinBeauty", FromPercent(beauty.blur));
  program->Set("skinWhite", FromPercent(beauty.bright));
  program->Set("skinRed", FromPercent(beauty.tone));
  RunPass(picture);
}

void ApplyMosaic(Painter& painter, Canvas& picture, Point extent, const Rect& region) {
  ShaderProgram* program = painter.UseEffect(VFT_ID_MOSAIC);
  if (!program) return;
  program->Set("inputImageTexture", picture.texture());
  // The size of one extent pixel in texture coordinates, 1/640 by 1/360 for 640x360. Neither side
  // of the extent may be zero.
  program->Set("inputpixelSize", Point{1 / extent.x, 1 / extent.y});
  // Regions count y downward and textures upward, so a top edge at 0.25 is passed as 0.75.
  program->Set("pointLT", ToTextureCoordinates({region.left, region.top}));
  program->Set("pointLB", ToTextureCoordinates({region.left, region.bottom}));
  program->Set("pointRT", ToTextureCoordinates({region.right, region.top}));
  program->Set("pointRB", ToTextureCoordinates({region.right, region.bottom}));
  program->Set("mosaicBlockSize", kMosaicBlockSize);
  picture.Redraw(region);
}

void ApplyDeLogo(Painter& painter, Canvas& picture, const Rect& region) {
  ShaderProgram* program = painter.UseEffect(VFT_ID_DELOGO);
  if (!program) return;
  program->Set("inputImageTexture", picture.texture());
  // This is the canvas's own size, not the extent that the other effects measure in.
  program->Set("resolution", picture.size());
  program->Set("WatermarkXY1", ToTextureCoordinates({region.left, region.top}));
  program->Set("WatermarkXY2", ToTextureCoordinates({region.right, region.bottom}));
  picture.Redraw(region);
}

void DrawHostShader(HostShader& shader, Canvas& canvas, const Texture& from, const Texture& to,
                    EffectClock clock) {
  // A program that sets every pixel of a blank canvas needs no clear and no blend. Over a black
  // ground a blend would give each pixel its own colour at full alpha, which is what the opaque
  // variant writes.
  if (canvas.blank() && shader.WritesEveryPixel()) {
    if (canvas.ground() == Canvas::Ground::Transparent) {
      shader.Use(from, to, clock);
      return canvas.Draw({.whole = true});
    }
    if (shader.UseOpaque(from, to, clock)) return canvas.Draw({.whole = true, .opaque = true});
  }
  // Reached when the canvas already holds something, when the shader may leave pixels unset, or
  // when the opaque variant could not be used.
  shader.Use(from, to, clock);
  canvas.Draw({});
}

void ApplyHostShader(Painter& painter, Canvas& picture, HostShaderKind kind,
                     const std::string& path, EffectClock clock) {
  HostShader* shader = painter.FindHostShader(kind, path);
  if (!shader) return;
  Canvas next = picture.Successor();
  // A filter or an animation has one input, so the same picture serves as both.
  DrawHostShader(*shader, next, picture.texture(), picture.texture(), clock);
  picture = std::move(next);
}

}  // namespace tavrel
