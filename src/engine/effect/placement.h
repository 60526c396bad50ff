#pragma once

#include "engine/effect/filter_ctx.h"

// The rectangles of an entry at one instant, as both effect engines need them.

namespace tavrel {

/// Which part of the source goes where in the frame.
struct Placement {
  Rect show;
  Rect crop;  ///< In the source's display pixels, until StoredCrop.
};

constexpr Rect CropOrWhole(const Rect& crop, Size picture) {
  return IsClipRectEmpty(crop) ? WholeOf(picture) : crop;
}

/// A rectangle of a picture of `size` after a flip (FlipBits) of that picture.
Rect Flipped(const Rect& rect, Size size, int flip);

/// The crop `percent` of the way from `start` to `end`. An empty start is the whole picture; an
/// empty end stays at the start.
Rect FilterLerpRect(Size picture, double percent, const Rect& start, const Rect& end);

/// The source's key-framed crop at its `file_time`; the whole picture before the first keyframe.
Rect GetSlideShowRect(const SourcePicture& source);

/// The entry's start rectangles.
Placement StartPlacement(const EffectParams& params, const SourcePicture& source);

/// The start show rectangle with a crop that pans and zooms, by the keyframes if there are any.
Placement PannedPlacement(const EffectParams& params, const SourcePicture& source, double progress);

/// The start rectangles, nudged by the shake.
Placement ShakenPlacement(const FilterEntry& entry, const SourcePicture& source, int64_t time_us);

/// The show rectangle on its way from the start to the end.
Rect MovingShow(const EffectParams& params, const SourcePicture& source, double progress);

/// Whether the mode names one of the four sides.
bool IsSide(WipeMode mode);
WipeMode OppositeSide(WipeMode side);

/// `percent` of a placement: the strip of its show rectangle along `show_side`, filled with the
/// strip of its picture along `picture_side`. Sides are as the viewer sees them, after `flip`.
Placement StripOf(const Placement& whole, WipeMode show_side, WipeMode picture_side, double percent,
                  int flip);

}  // namespace tavrel
