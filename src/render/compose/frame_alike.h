#pragma once

#include "engine/frame/frame_list.h"

// What a frame draws follows from its records alone, but for the pixels behind picture keys, which
// never change, and for the host's programs. So two records can be compared for the pixels that
// they would draw, without drawing them.

namespace tavrel {

/// Whether a layer draws the same whenever it is drawn with the same placement and settings: a
/// picture whose pixels never change, with no effect that follows the clock or the canvas below.
bool IsStill(const FrameLayer& layer);

/// Of two still layers: whether they draw the same.
bool LooksAlike(const FrameLayer& a, const FrameLayer& b);

/// Whether two frames draw the same pixels. False where that cannot be told from their records.
bool DrawnAlike(const FrameList& a, const FrameList& b);

}  // namespace tavrel
