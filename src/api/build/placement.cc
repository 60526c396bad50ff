/*
 * Works out where a clip lies in the frame and which part of its picture is seen there. Both
 * answers travel together as a show and a crop rectangle in pixels. Fitting narrows the show
 * rectangle and filling narrows the crop, and both do so through the same centred cut.
 */
#include "api/build/placement.h"

#include <algorithm>
#include <cmath>

namespace tavrel {
namespace {

// Each side is at least 1 after rounding, so the aspect ratios taken from it never divide by zero.
Size SizeOf(const Rect& rect) {
  return {std::max(static_cast<int>(std::lround(rect.Width())), 1),
          std::max(static_cast<int>(std::lround(rect.Height())), 1)};
}

double AspectOf(const Rect& rect) {
  const Size size = SizeOf(rect);
  return static_cast<double>(size.width) / size.height;
}

/// The centred part of `box` that has this width over height.
Rect CentredPart(const Rect& box, double aspect) {
  constexpr double kPrecision = 10'000;
  // The bounds keep both sides of the shape between 1 and 100,000,000, which an int holds. An
  // aspect of 16:9 becomes 17778 by 10000.
  const double bounded = std::clamp(aspect, 1 / kPrecision, kPrecision);
  const Size shape{static_cast<int>(std::lround(bounded * kPrecision)),
                   static_cast<int>(kPrecision)};
  const Size size = SizeOf(box);
  const Rect part = GetAspectCropRect(size, shape);
  // The part is cut from a rounded size, so an uncut box is returned as it came, with its
  // fractions of a pixel.
  return part == WholeOf(size) ? box : Moved(part, box.left, box.top);
}

/// Width over height of one of the clip's pixels as it is shown: not 1 in anamorphic video.
double PixelShape(const VEMedia& clip) {
  const ClipSource& source = clip.source;
  if (source.aspect <= 0 || IsEmpty(source.size)) return 1;
  // A 720 by 576 picture shown at 16:9 has pixels of 1.78 * 576 / 720, about 1.42.
  const double shape = source.aspect * source.size.height / source.size.width;
  return IsQuarterTurn(clip.settings.rotate) ? 1 / shape : shape;
}

Placement Fit(const VEMedia& clip, const Rect& crop, const Rect& box) {
  return {.show = CentredPart(box, AspectOf(crop) * PixelShape(clip)), .crop = crop};
}

Placement Fill(const VEMedia& clip, const Rect& crop, const Rect& box) {
  // Dividing by the pixel shape turns the aspect seen on screen back into one counted in the
  // picture's pixels.
  return {.show = box, .crop = CentredPart(crop, AspectOf(box) / PixelShape(clip))};
}

}  // namespace

Rect PixelsOrWhole(const Rect& fractions, Size size) {
  return fractions == Rect{} ? WholeOf(size) : ToPixels(fractions, size);
}

Placement PlaceClip(const VEMedia& clip, Size picture, Size frame) {
  const ClipSettings& settings = clip.settings;
  const Rect crop = PixelsOrWhole(settings.clip_rect, picture);
  const Rect box = PixelsOrWhole(settings.rtShow, frame);
  if (settings.display_mode == DisplayMode::Stretch) return {.show = box, .crop = crop};

  // A clip that the host has put on its side, and given no place, is shown whole.
  const bool sideways = IsQuarterTurn(settings.rotate) && settings.rtShow == Rect{};
  const bool fills = settings.display_mode == DisplayMode::Fill && !sideways;
  return fills ? Fill(clip, crop, box) : Fit(clip, crop, box);
}

Placement PlaceBackdrop(const VEMedia& clip, Size picture, Size frame) {
  return Fill(clip, PixelsOrWhole(clip.settings.clip_rect, picture), WholeOf(frame));
}

EffectParams StillAt(const Placement& placement) {
  return {.rt_clip_start = placement.crop,
          .rt_clip_end = placement.crop,
          .show_start = placement.show,
          .show_end = placement.show,
          .pivot = {0.5F, 0.5F},
          .alpha = 1};
}

}  // namespace tavrel
