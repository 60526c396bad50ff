#include "render/compose/wipe_reach.h"

#include <algorithm>
#include <cmath>

#include "render/compose/painter.h"

namespace tavrel {
namespace {

// The wipe's program: a pixel shows the scene once progress * (1 + kEdge) passes its grey.
constexpr double kEdge = 0.1;
constexpr double kRed = 0.299, kGreen = 0.587, kBlue = 0.114;
constexpr size_t kMostPictures = 16;

// The bounding boxes of the pixels of each grey level and all darker ones, in pixels of the grey
// picture.
WipeLevels MeasureLevels(const Picture& picture) {
  WipeLevels levels;
  for (PixelBox& box : levels) box = {picture.size.width, picture.size.height, -1, -1};
  const ConstPixelView view = picture.View();
  for (int y = 0; y < view.size.height; ++y) {
    const uint8_t* pixel = view.Row(y);
    for (int x = 0; x < view.size.width; ++x, pixel += kBytesPerPixel) {
      // B, G, R, A; the program weighs the colour that it samples.
      const double grey = kRed * pixel[2] + kGreen * pixel[1] + kBlue * pixel[0];
      PixelBox& box = levels[static_cast<size_t>(grey)];
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  for (size_t level = 1; level < levels.size(); ++level) {
    const PixelBox& darker = levels[level - 1];
    PixelBox& box = levels[level];
    box = {std::min(box.left, darker.left), std::min(box.top, darker.top),
           std::max(box.right, darker.right), std::max(box.bottom, darker.bottom)};
  }
  return levels;
}

const WipeLevels* LevelsOf(Painter& painter, const FrameOverlay& wipe) {
  const bool rgb = wipe.picture && (wipe.picture->fmt == KernelPixFmt::Bgra ||
                                    wipe.picture->fmt == KernelPixFmt::BgraPicture);
  if (wipe.key == 0 || !rgb || !*wipe.picture) return nullptr;
  auto& known = painter.wipe_levels;
  if (const auto found = known.find(wipe.key); found != known.end()) return &found->second;
  if (known.size() >= kMostPictures) known.clear();
  return &known.emplace(wipe.key, MeasureLevels(*wipe.picture)).first->second;
}

// The canvas pixels from `first` to `last` of the grey picture's `extent`, on a canvas of `to`. A
// bilinear tap reaches one grey pixel beyond its own on either side.
std::pair<int, int> Reached(int first, int last, int extent, int to) {
  const auto scaled = [&](int pixel, double (*round)(double)) {
    return std::clamp(static_cast<int>(round(static_cast<double>(pixel) * to / extent)), 0, to);
  };
  return {scaled(first - 1, std::floor), scaled(last + 2, std::ceil)};
}

}  // namespace

std::optional<PixelArea> WipeReach(Painter& painter, const FrameOverlay& wipe, double progress,
                                   Size size) {
  const WipeLevels* levels = LevelsOf(painter, wipe);
  if (!levels) return std::nullopt;
  const double reached = progress / 100 * (1 + kEdge) * 255;
  if (reached <= 0) return PixelArea{};
  // A level more, for the program's single precision.
  const auto level = static_cast<size_t>(std::min(std::floor(reached) + 1, 255.0));
  const PixelBox& box = (*levels)[level];
  if (box.right < box.left) return PixelArea{};
  const Size grey = wipe.picture->size;
  const auto [left, right] = Reached(box.left, box.right, grey.width, size.width);
  const auto [top, bottom] = Reached(box.top, box.bottom, grey.height, size.height);
  return PixelArea{left, top, {right - left, bottom - top}};
}

}  // namespace tavrel
