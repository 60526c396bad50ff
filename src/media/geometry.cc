#include "media/geometry.h"

#include <cmath>

namespace tavrel {
namespace {

// Aspects this close, and strips this thin, are not worth a crop.
constexpr float kAspectTolerance = 0.01F;
constexpr int kSmallestExcess = 5;

float Ratio(int a, int b) { return static_cast<float>(a) / static_cast<float>(b); }

// What to cut from either end of `length` to come to `wanted`. Something always remains.
float Margin(int length, int wanted) {
  const int excess = length - (wanted > 0 ? wanted : 1);
  const int margin = excess >= kSmallestExcess ? excess / 2 : 0;
  return static_cast<float>(margin);
}

}  // namespace

Rect RotateClipRect(Size size, int angle, const Rect& rect) {
  if (angle == 0 || IsClipRectEmpty(rect)) return rect;
  const auto width = static_cast<float>(size.width);
  const auto height = static_cast<float>(size.height);
  switch (angle) {
    case 90:
      return {rect.top, width - rect.right, rect.bottom, width - rect.left};
    case 180:
      return {width - rect.right, height - rect.bottom, width - rect.left, height - rect.top};
    case 270:
      return {height - rect.bottom, rect.left, height - rect.top, rect.right};
    default:
      return {};
  }
}

Rect ScaleClipRect(Size old_size, Size new_size, const Rect& rect) {
  if (IsClipRectEmpty(rect) || IsEmpty(old_size)) return rect;
  // Multiplied first, so that an edge of the old picture lands exactly on the new one's.
  const auto scale = [](double value, int from, int to) {
    return static_cast<float>(value * to / from);
  };
  return {scale(rect.left, old_size.width, new_size.width),
          scale(rect.top, old_size.height, new_size.height),
          scale(rect.right, old_size.width, new_size.width),
          scale(rect.bottom, old_size.height, new_size.height)};
}

Rect GetAspectCropRect(Size picture, Size target) {
  Rect crop = WholeOf(picture);
  if (IsEmpty(picture) || IsEmpty(target)) return crop;
  const float aspect = Ratio(picture.width, picture.height);
  const float wanted = Ratio(target.width, target.height);
  if (std::abs(aspect - wanted) <= kAspectTolerance) return crop;

  if (aspect > wanted) {
    crop.left = Margin(picture.width, static_cast<int>(std::lround(crop.bottom * wanted)) & ~1);
    crop.right -= crop.left;
  } else {
    crop.top = Margin(picture.height, static_cast<int>(std::lround(crop.right / wanted)));
    crop.bottom -= crop.top;
  }
  return crop;
}

}  // namespace tavrel
