/*
 * Finds out by trial whether two orders of drawing give the same picture. Each trial draws seeded
 * noise both ways, reads the results back and compares them byte by byte within a tolerance.
 * Measure sets a filter over a blend against a blend of filtered pictures; MeasureOnePass sets a
 * transition and a filter in two passes against one joint program. The answers go into maps of the
 * painter, so only the first call for a key pays for the drawing and the readback. A trial that
 * cannot be carried out answers false, and that is remembered as well.
 */
#include "render/compose/commuting_filter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "render/compose/effects.h"
#include "render/compose/sprite.h"

namespace tavrel {
namespace {

// A blend and a filter each round to the level, and here they do so in the other order.
constexpr int kRounding = 2;
// One pass rounds the transition's colours as the canvas between two passes would, but may break a
// tie otherwise: about one colour in a million then differs by a level.
constexpr int kOnePassRounding = 1;
constexpr int kMaxLevel = 255;

// Premultiplied B,G,R,A noise, opaque unless `translucent`. A seed gives the same noise every time.
PictureRef Noise(Size size, uint32_t seed, bool translucent) {
  auto picture = std::make_shared<Picture>(AllocPicture(KernelPixFmt::Bgra, size));
  if (!*picture) return nullptr;
  picture->premultiplied = true;
  constexpr uint32_t kMultiplier = 1664525;
  constexpr uint32_t kIncrement = 1013904223;
  const auto next = [&] {
    // The unsigned product wraps at 32 bits, as this kind of generator needs. The top byte is
    // taken because the low bits repeat after short cycles.
    seed = seed * kMultiplier + kIncrement;
    return static_cast<int>(seed >> 24);
  };
  for (int y = 0; y < size.height; ++y) {
    uint8_t* row = picture->View().data + static_cast<ptrdiff_t>(y) * picture->pitch;
    for (int x = 0; x < size.width; ++x, row += kBytesPerPixel) {
      const int alpha = translucent ? next() : kMaxLevel;
      for (int channel = 0; channel < 3; ++channel) {
        // Scaling by alpha keeps each colour at or below it, as premultiplied pixels must be: 200
        // at alpha 128 gives 200 * 128 / 255 = 100.
        row[channel] = static_cast<uint8_t>(next() * alpha / kMaxLevel);
      }
      row[3] = static_cast<uint8_t>(alpha);
    }
  }
  return picture;
}

bool Near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int rounding) {
  // Vectors of different lengths count as unlike. The bytes are subtracted as int, so 3 - 5 is -2
  // and does not wrap.
  return std::ranges::equal(a, b,
                            [&](uint8_t x, uint8_t y) { return std::abs(x - y) <= rounding; });
}

std::vector<uint8_t> ReadBack(Canvas& canvas) {
  const auto [width, height] = canvas.size();
  // Rows of four-byte pixels are multiples of 4 long, so GL's default pack alignment adds no
  // padding and this size is exact.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * kBytesPerPixel);
  glBindFramebuffer(GL_FRAMEBUFFER, canvas.target().fbo.name());
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

Canvas Filtered(Painter& painter, Canvas canvas, const std::string& path) {
  ApplyHostShader(painter, canvas, HostShaderKind::Filter, path, {});
  return canvas;
}

// `top` laid over `bottom` by the brightness of `weights`, as a wipe lays one scene over another.
void Blend(Painter& painter, Canvas& bottom, Canvas& top, const FrameOverlay& weights) {
  DrawSprite(painter, bottom,
             {.source = SourceOf(top), .use_gray = GrayUse::Mask, .overlay = &weights});
}

bool Measure(Painter& painter, const std::string& path, Size size) {
  const PictureRef below = Noise(size, 1, /*translucent=*/false);
  const PictureRef above = Noise(size, 2, /*translucent=*/true);
  // Noise as weights gives neighbouring pixels unrelated shares of the two pictures, so a filter
  // that mixes neighbours shows up as a difference.
  const FrameOverlay weights{.picture = Noise(size, 3, /*translucent=*/false)};
  if (!below || !above || !weights.picture) return false;
  const auto picture = [&](const PictureRef& noise, Canvas::Ground ground) {
    Canvas canvas(painter, size, ground);
    DrawSprite(painter, canvas, {.source = SourceOf(painter.textures.GetTextureEntry(noise))});
    return canvas;
  };

  // First order: blend, then filter the result.
  Canvas blended = picture(below, Canvas::Ground::Black);
  Canvas top = picture(above, Canvas::Ground::Transparent);
  Blend(painter, blended, top, weights);
  blended = Filtered(painter, std::move(blended), path);
  const std::vector<uint8_t> filter_over_blend = ReadBack(blended);

  // Second order, on freshly drawn canvases, since the filter has replaced the pixels of the
  // first: filter each picture, then blend with the same weights.
  Canvas filtered_below = Filtered(painter, picture(below, Canvas::Ground::Black), path);
  Canvas filtered_above = Filtered(painter, picture(above, Canvas::Ground::Transparent), path);
  Blend(painter, filtered_below, filtered_above, weights);
  const std::vector<uint8_t> blend_of_filtered = ReadBack(filtered_below);

  // The result counts too: if a filter failed and drew nothing, both orders would look alike and
  // the comparison alone would pass.
  return painter.result == kOk && Near(filter_over_blend, blend_of_filtered, kRounding);
}

bool MeasureOnePass(Painter& painter, const std::string& transition_path,
                    const std::string& filter_path, Size size) {
  HostShader* transition = painter.FindHostShader(HostShaderKind::Transition, transition_path);
  HostShader* filter = painter.FindHostShader(HostShaderKind::Filter, filter_path);
  const PictureRef below = Noise(size, 1, /*translucent=*/false);
  const PictureRef above = Noise(size, 2, /*translucent=*/true);
  if (!transition || !filter || !below || !above) return false;
  const Texture& from = painter.textures.GetTextureEntry(below).pixels;
  const Texture& to = painter.textures.GetTextureEntry(above).pixels;
  // The key under which the answer is remembered has no progress in it, so this one instant
  // answers for the whole transition.
  constexpr EffectClock kHalfWay{.progress = 37};

  Canvas two_passes(painter, size, Canvas::Ground::Black);
  DrawHostShader(*transition, two_passes, from, to, kHalfWay);
  two_passes = Filtered(painter, std::move(two_passes), filter_path);
  const std::vector<uint8_t> expected = ReadBack(two_passes);

  Canvas one_pass(painter, size, Canvas::Ground::Black);
  // Must come right before the draw, which uses whatever program is current. When the two shaders
  // cannot be joined there is nothing to compare.
  if (!transition->UseWithFilter(*filter, from, to, kHalfWay, {})) return false;
  one_pass.Draw({.whole = true, .opaque = true});
  return painter.result == kOk && Near(ReadBack(one_pass), expected, kOnePassRounding);
}

}  // namespace

bool DrawsAlikeInOnePass(Painter& painter, const std::string& transition, const std::string& filter,
                         Size size) {
  // The line breaks keep the parts apart: without them "ab" with "c" and "a" with "bc" would share
  // an answer.
  const std::string key = transition + '\n' + filter + '\n' + std::to_string(size.width) + 'x' +
                          std::to_string(size.height);
  const auto known = painter.one_pass_filters.find(key);
  if (known != painter.one_pass_filters.end()) return known->second;
  // The right side is evaluated first, so the map gains the key only together with its answer.
  return painter.one_pass_filters[key] = MeasureOnePass(painter, transition, filter, size);
}

bool CommutesWithBlends(Painter& painter, const std::string& path, Size size) {
  const std::string key =
      path + '\n' + std::to_string(size.width) + 'x' + std::to_string(size.height);
  const auto known = painter.commuting_filters.find(key);
  if (known != painter.commuting_filters.end()) return known->second;
  return painter.commuting_filters[key] = Measure(painter, path, size);
}

}  // namespace tavrel
