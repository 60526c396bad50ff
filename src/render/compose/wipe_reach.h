#pragma once

#include <array>
#include <optional>

#include "engine/frame/frame_list.h"
#include "media/picture/pixel_ops.h"

namespace tavrel {

struct Painter;

/// Inclusive bounds, in pixels; empty where right < left.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
};

/// By grey level: where the pixels of that level and all darker ones lie.
using WipeLevels = std::array<PixelBox, 256>;

/// The pixels of a canvas of `size` that a grey wipe over all of it may change at `progress`, from
/// 0 to 100: those near a grey picture's pixels that are dark enough to have been reached. Beyond
/// them the wipe shows only what lies below. An empty area for none; nothing where it cannot tell.
std::optional<PixelArea> WipeReach(Painter& painter, const FrameOverlay& wipe, double progress,
                                   Size size);

}  // namespace tavrel
