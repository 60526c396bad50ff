#pragma once

#include "engine/frame/filter_item.h"

namespace tavrel {

/// The brightness of a B,G,R,A pixel.
inline uint8_t GrayLevel(const uint8_t* pixel) {
  return static_cast<uint8_t>((114 * pixel[0] + 587 * pixel[1] + 299 * pixel[2]) / 1000);
}

/// Applies the list's grey, dark and blur items, in order, to a B,G,R,A picture in place.
int FilterDoEffectFrame(const FilterItemList& effects, PixelView picture);

}  // namespace tavrel
