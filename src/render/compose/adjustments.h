#pragma once

#include "engine/frame/filter_item.h"

namespace tavrel {

/// What the base program does to colours, in the units of its uniforms.
struct Grade {
  float bright = 0;
  float contrast = 1;
  float saturation = 1;
  float whiteBalance = 0;
  bool dark = false;

  bool operator==(const Grade&) const = default;
};

/// All colour adjustments of a filter list. The default changes nothing.
struct Adjustments {
  Grade grade;
  float vignette = 0;
  float sharpness = 0;
  PictureRef lookup;

  bool operator==(const Adjustments&) const = default;
};

/// A brightness, contrast or saturation out of its range counts as neutral. Of two items with one
/// id the later holds.
Adjustments AdjustmentsOf(const FilterItemList& filter);

}  // namespace tavrel
