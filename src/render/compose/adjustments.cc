/*
 * Folds a filter list into one set of shading values. AdjustmentsOf walks the items in order and
 * goes by the type of their data: Adjust scales a number by its id, a picture becomes the lookup,
 * and the rest change nothing.
 */
#include "render/compose/adjustments.h"

namespace tavrel {
namespace {

constexpr float kMaxBright = 255;
constexpr float kPercent = 100;
constexpr float kContrastGain = 3;
constexpr float kSharpnessGain = 4;

// From -1 to 1; 0 when out of range.
float ShareOf(float value, float limit) {
  return value >= -limit && value <= limit ? value / limit : 0;
}

void Adjust(VideoFilterType id, float value, Adjustments& adjustments) {
  Grade& grade = adjustments.grade;
  switch (id) {
    case VFT_ID_BRIGHT:
      grade.bright = ShareOf(value, kMaxBright);
      break;
    case VFT_ID_CONTRAST:
      // Positive values are stretched: 50 gives 1 + 0.5 * 3 = 2.5, while -50 gives 0.5 and -100
      // gives 0.
      grade.contrast = 1 + ShareOf(value, kPercent) * (value > 0 ? kContrastGain : 1);
      break;
    case VFT_ID_SATURATION:
      grade.saturation = 1 + ShareOf(value, kPercent);
      break;
    case VFT_ID_WHITE_BALANCE:
      // Not held to a range, unlike the cases above: 150 gives 1.5.
      grade.whiteBalance = value / kPercent;
      break;
    case VFT_ID_VIGNETTE:
      adjustments.vignette = value / kPercent;
      break;
    case VFT_ID_SHARP:
      adjustments.sharpness = kSharpnessGain * value / kPercent;
      break;
    default:
      break;
  }
}

}  // namespace

Adjustments AdjustmentsOf(const FilterItemList& filter) {
  Adjustments adjustments;
  for (const FilterItem& item : filter) {
    // Tested before the data, so the id alone is enough.
    if (item.id == VFT_ID_DARK) {
      adjustments.grade.dark = true;
    } else if (const auto* value = std::get_if<int>(&item.data)) {
      Adjust(item.id, static_cast<float>(*value), adjustments);
    } else if (const auto* lookup = std::get_if<PictureRef>(&item.data)) {
      adjustments.lookup = *lookup;
    }
  }
  return adjustments;
}

}  // namespace tavrel
