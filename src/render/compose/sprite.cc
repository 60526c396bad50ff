/*
 * Draws one picture as a single textured quad. A sprite and its placement become two kinds of
 * matrix: one puts the quad on the frame, the others lead from the quad back to the picture. Both
 * together tell how large a texel lands on the canvas, which decides the filtering and the program
 * variant; textures and uniforms follow, then the canvas draws. Flattening and stacking canvases
 * reuse that path, while blending a pair takes a shorter one. Sources only borrow their textures,
 * so these must outlive the draw.
 */
#include "render/compose/sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace tavrel {
namespace {

constexpr float kRightAngle = 90;

// Fractions are not clamped: 0.5 gives the middle, and values outside 0 to 1 give points outside
// the rectangle.
glm::vec2 PointIn(const Rect& rect, glm::vec2 fractions) {
  return {rect.left + fractions.x * rect.Width(), rect.top + fractions.y * rect.Height()};
}

// From the quad's texture coordinates to fractions of the shown picture, whose y runs downward.
glm::vec2 ToLayer(const Sprite& sprite, glm::vec2 corner) {
  // The quad's y runs upward, so corner (0, 0) with the whole picture zoomed becomes (0, 1), its
  // bottom left.
  return PointIn(sprite.zoom, {corner.x, 1 - corner.y});
}

// Undoes the effects from the last to the first: zoom, flip, turn, crop. Another order would show
// another part of the source. With a 90 degree turn and nothing else, corner (0, 1) is the shown
// top left (0, 0), and BeforeTurn gives (0, 1): the stored bottom left, which a clockwise turn
// brings there.
glm::vec2 ToTexture(const Sprite& sprite, glm::vec2 corner) {
  glm::vec2 at = ToLayer(sprite, corner);
  if (sprite.flip & kFlipHorizontal) at.x = 1 - at.x;
  if (sprite.flip & kFlipVertical) at.y = 1 - at.y;
  const Point stored = BeforeTurn({at.x, at.y}, sprite.angle);
  at = PointIn(sprite.crop, {stored.x, stored.y});
  // Mirrored last, because the crop counts from the top even where the rows are stored from the
  // bottom.
  return {at.x, sprite.source.bottom_up ? 1 - at.y : at.y};
}

// The matrix of one of the two affine maps above.
glm::mat4 MatrixOf(glm::vec2 (*map)(const Sprite&, glm::vec2), const Sprite& sprite) {
  // Three points fix an affine map: the image of the origin is the translation, and the
  // differences to it are the columns. A step added to either map must stay affine, or the matrix
  // will be wrong between the corners.
  const glm::vec2 origin = map(sprite, {0, 0});
  return {glm::vec4(map(sprite, {1, 0}) - origin, 0, 0),
          glm::vec4(map(sprite, {0, 1}) - origin, 0, 0), glm::vec4(0), glm::vec4(origin, 0, 1)};
}

glm::mat4 ViewProjection(const SpritePlacement& placement, Size frame_size) {
  const Rect frame = WholeOf(frame_size);
  const Rect& show = placement.show;
  // The pivot is a fraction of the shown rectangle, not a position in the frame.
  const glm::vec2 pivot = PointIn(show, {placement.pivot.x, placement.pivot.y});
  const glm::vec2 centre = PointIn(show, glm::vec2(0.5F));

  // With y running downward, a positive turn is clockwise.
  glm::mat4 matrix = glm::ortho(frame.left, frame.right, frame.bottom, frame.top);
  // Each call multiplies on the right, so a vertex meets them from the last to the first: scaled,
  // moved so that the pivot is at zero, turned, then moved to the pivot's place. Without rotation
  // the pivot cancels out.
  matrix = glm::translate(matrix, {pivot, 0});
  matrix = glm::rotate(matrix, glm::radians(placement.rotation), {0, 0, 1});
  matrix = glm::translate(matrix, {centre - pivot, 0});
  // Halves, because the quad runs from -1 to 1; the negative height turns its upward y into the
  // frame's downward one.
  return glm::scale(matrix, {show.Width() / 2, -show.Height() / 2, 1});
}

// Exact multiples of 90, negative ones too, leave a remainder of zero and keep their edges along
// the pixel grid.
bool IsSlanted(const SpritePlacement& placement) {
  return std::fmod(placement.rotation, kRightAngle) != 0;
}

// Errs towards false: a full-frame picture turned by 180 degrees covers the frame too, yet is not
// reported.
bool CoversFrame(const SpritePlacement& placement, Size frame_size) {
  const Rect frame = WholeOf(frame_size);
  const Rect& show = placement.show;
  return placement.rotation == 0 && show.left <= 0 && show.top <= 0 && show.right >= frame.right &&
         show.bottom >= frame.bottom;
}

// Software OpenGL pays for branches that it does not take, so each draw gets a program that holds
// only what it uses.
std::string VariantOf(const Sprite& sprite, bool slanted, int minify_taps, bool over_black) {
  const Adjustments& adjustments = sprite.adjustments;
  std::string defines;
  if (over_black) defines += Define("OVER_BLACK");
  if (sprite.source.chroma) defines += Define("NV12");
  if (minify_taps > 0) defines += Define("MINIFY", minify_taps);
  if (!sprite.source.opaque) defines += Define("TRANSLUCENT");
  if (adjustments.sharpness != 0) defines += Define("SHARPEN");
  if (adjustments.grade != Grade{}) defines += Define("GRADE");
  if (adjustments.lookup) defines += Define("LOOKUP");
  if (adjustments.vignette != 0) defines += Define("VIGNETTE");
  if (sprite.overlay) defines += Define("useGray", static_cast<int>(sprite.use_gray));
  if (sprite.opacity < 1) defines += Define("FADE");
  if (slanted) defines += Define("SOFT_EDGES");
  return defines;
}

// Where the corners of the quad land, in texels of the source and in pixels of the target.
struct Footprint {
  glm::vec2 Texel(glm::vec2 corner) const {
    const Size size = sprite.source.pixels->size();
    return ToTexture(sprite, corner) * glm::vec2(size.width, size.height);
  }
  glm::vec2 Pixel(glm::vec2 corner) const {
    // The orthographic projection keeps w at 1, so dropping z and w loses nothing.
    const glm::vec2 device = view_projection * glm::vec4(2.0F * corner - 1.0F, 0, 1);
    return (device + 1.0F) / 2.0F * glm::vec2(target.width, target.height);
  }

  // Both are held by reference, so a footprint must not outlive the sprite and matrix it was made
  // from.
  const Sprite& sprite;
  const glm::mat4& view_projection;
  Size target;
};

constexpr glm::vec2 kOrigin(0);
constexpr std::array<glm::vec2, 2> kSides = {glm::vec2(1, 0), glm::vec2(0, 1)};

// A picture that lands texel on pixel needs no filtering. That is much cheaper in software, and it
// leaves the chroma of a video as it is, so that its colour edges get no softer.
Sampling SamplingOf(const Footprint& footprint) {
  constexpr float kTolerance = 0.02F;
  const auto is_whole = [](glm::vec2 at) { return glm::distance(at, glm::round(at)) < kTolerance; };
  for (const glm::vec2 side : kSides) {
    // Each side must run along one axis and be as many pixels long as it has texels. Right-angle
    // turns and flips therefore pass, while 1280 texels on 1281 pixels do not.
    const glm::vec2 pixels = glm::abs(footprint.Pixel(side) - footprint.Pixel(kOrigin));
    const float texels = glm::distance(footprint.Texel(side), footprint.Texel(kOrigin));
    const bool matches = std::min(pixels.x, pixels.y) < kTolerance &&
                         std::abs(glm::length(pixels) - texels) < kTolerance;
    if (!matches) return Sampling::Bilinear;
  }
  // Equal scale is not enough: a picture shifted by half a pixel would have its samples fall
  // between texels.
  return is_whole(footprint.Pixel(kOrigin)) && is_whole(footprint.Texel(kOrigin))
             ? Sampling::Nearest
             : Sampling::Bilinear;
}

// One bilinear tap averages no more than two texels across, so a picture that is drawn smaller
// takes several taps a pixel, or its fine detail would alias and shimmer as it moves. 0 where one
// tap is enough.
int MinifyTaps(const Footprint& footprint) {
  constexpr float kMaxTexelsForOneTap = 1.25F;
  constexpr int kMaxTaps = 4;
  float texels_per_pixel = 0;
  for (const glm::vec2 side : kSides) {
    const float pixels = glm::distance(footprint.Pixel(side), footprint.Pixel(kOrigin));
    const float texels = glm::distance(footprint.Texel(side), footprint.Texel(kOrigin));
    // A side squeezed to nothing is skipped, as it would divide by zero. The denser side decides.
    if (pixels > 0) texels_per_pixel = std::max(texels_per_pixel, texels / pixels);
  }
  if (!(texels_per_pixel > kMaxTexelsForOneTap)) return 0;
  // At 3 texels a pixel this gives 2 taps, at 6 it gives 3, and at 10 the 5 are cut to 4. At 1.5
  // the quotient rounds up to 1, which the lower bound lifts to 2.
  return std::clamp(static_cast<int>(std::ceil(texels_per_pixel / 2)), 2, kMaxTaps);
}

void BindLayerTextures(ShaderProgram& program, const Sprite& sprite, Sampling sampling) {
  const Source& source = sprite.source;
  program.Set(source.chroma ? "textureY" : "textureRGBA", *source.pixels, sampling);
  if (source.chroma) {
    const auto [red_v, green_u, green_v, blue_u] = WeightsOf(source.matrix);
    program.Set("textureUV", *source.chroma, sampling);
    program.Set("chromaWeights", std::array{red_v, green_u, green_v, blue_u});
  }
  const Rect texels = WholeOf(source.pixels->size());
  program.Set("texelWidthOffset", 1 / texels.Width());
  program.Set("texelHeightOffset", 1 / texels.Height());
  // The first matrix finds the texel to read; the second gives the place in the shown picture,
  // untouched by flip, turn, crop and row order.
  program.Set("matTexture", MatrixOf(ToTexture, sprite));
  program.Set("matLayer", MatrixOf(ToLayer, sprite));
}

void qvVEGLSetShaderNormalLocation(ShaderProgram& program, TextureCache& textures,
                                   const Sprite& sprite) {
  // These names bind by position, so they must follow the order of the fields in Adjustments.
  const auto& [grade, vignette, sharpness, lookup] = sprite.adjustments;
  program.Set("bright", grade.bright);
  program.Set("contrast", grade.contrast);
  program.Set("saturation", grade.saturation);
  program.Set("whiteBalance", grade.whiteBalance);
  program.Set("dark", grade.dark ? 1.0F : 0.0F);
  program.Set("vignette", vignette);
  program.Set("sharpness", sharpness);
  program.Set("rgbAlpha", sprite.opacity);
  // The lookup and the overlay are bound under the same conditions by which VariantOf defines
  // their code; change both together.
  if (lookup) program.Set("texRGBALookup", textures.GetTextureEntry(lookup).pixels);
  if (const FrameOverlay* overlay = sprite.overlay) {
    program.Set("textOverLay", textures.GetTextureEntry(overlay->picture, overlay->key).pixels);
    program.Set("progress", static_cast<float>(sprite.progress));
  }
}

}  // namespace

Source SourceOf(const TextureEntry& entry) {
  return {.pixels = &entry.pixels,
          .chroma = entry.chroma ? &entry.chroma : nullptr,
          .matrix = entry.matrix,
          .opaque = entry.opaque};
}

// Marked as bottom up, so that ToTexture mirrors its rows.
Source SourceOf(Canvas& canvas) {
  return {.pixels = &canvas.texture(), .bottom_up = true, .opaque = canvas.opaque()};
}

void DrawSprite(Painter& painter, Canvas& canvas, const Sprite& sprite,
                const SpritePlacement& placement) {
  const bool slanted = IsSlanted(placement);
  const glm::mat4 view_projection = ViewProjection(placement, painter.frame_size);
  // Placement is in pixels of the frame, but filtering depends on the pixels really drawn, so the
  // footprint takes the canvas's size, which may differ.
  const Footprint footprint{sprite, view_projection, canvas.size()};
  Coverage coverage{
      .whole = CoversFrame(placement, painter.frame_size),
      .opaque = sprite.source.opaque && sprite.opacity >= 1 && !sprite.overlay && !slanted,
      .within = sprite.within};
  // A sprite confined to an area leaves the rest of the canvas alone, even if its placement covers
  // the frame.
  if (coverage.within) coverage.whole = false;
  // Asked only once the other fields are final, since the answer depends on them. It then goes to
  // both the program variant and the canvas, which must agree.
  coverage.over_black_ground = canvas.OverBlackGroundAlone(coverage);
  ShaderProgram* program = painter.UseBaseProgram(
      VariantOf(sprite, slanted, MinifyTaps(footprint), coverage.over_black_ground));
  if (!program) return;
  BindLayerTextures(*program, sprite, SamplingOf(footprint));
  qvVEGLSetShaderNormalLocation(*program, painter.textures, sprite);
  program->Set("matViewProjection", view_projection);
  canvas.Draw(coverage);
}

void DrawSprite(Painter& painter, Canvas& canvas, const Sprite& sprite) {
  DrawSprite(painter, canvas, sprite, {WholeOf(painter.frame_size)});
}

// The size may differ from the frame's: the placement fills the frame, and the projection maps
// that onto the whole canvas.
Canvas Flatten(Painter& painter, const Sprite& sprite, Size size) {
  Canvas canvas(painter, size);
  DrawSprite(painter, canvas, sprite);
  return canvas;
}

void DrawComposite(Painter& painter, Canvas& canvas, Canvas& top) {
  // Recursion draws the lowest canvas first and goes no deeper than an opaque one, which hides all
  // beneath it. With an opaque middle of three, only the middle and the top are drawn.
  if (top.below() && !top.opaque()) DrawComposite(painter, canvas, *top.below());
  DrawSprite(painter, canvas, {SourceOf(top)});
}

void DrawPair(Painter& painter, Canvas& canvas, Canvas& left, Canvas& right, BlendType type) {
  ShaderProgram* program =
      painter.UseBaseProgram(Define("TRANSLUCENT") + Define("blendType", static_cast<int>(type)));
  if (!program) return;
  // Nearest is taken without the check in SamplingOf, so pictures of another size than the canvas
  // would be scaled unfiltered.
  BindLayerTextures(*program, {SourceOf(left)}, Sampling::Nearest);
  program->Set("textureBlendRGBA", right.texture(), Sampling::Nearest);
  // A mask can leave holes even in an opaque left picture, so it does not count as opaque.
  canvas.Draw({.whole = true, .opaque = left.opaque() && type != BlendType::Mask});
}

float OpacityOf(const FrameLayer& layer) {
  // Out-of-range values are clamped: 30 gives 0.7, 150 gives 0 and -5 gives 1.
  return static_cast<float>(100 - std::clamp(layer.transparency, 0, 100)) / 100;
}

}  // namespace tavrel
