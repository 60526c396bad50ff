#pragma once

#include "api/model/clip.h"
#include "engine/effect/placement.h"

namespace tavrel {

/// A rectangle of fractions in pixels; the whole of `size` when the host has not set it.
Rect PixelsOrWhole(const Rect& fractions, Size size);

/// Places the clip by its display mode. `picture` is its size as shown, after all turns.
Placement PlaceClip(const VEMedia& clip, Size picture, Size frame);

/// Fills the whole frame with the clip, as its blurred background does.
Placement PlaceBackdrop(const VEMedia& clip, Size picture, Size frame);

/// Effect parameters that keep a picture still at `placement`.
EffectParams StillAt(const Placement& placement);

}  // namespace tavrel
