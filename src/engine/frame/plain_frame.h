#pragma once

#include "engine/frame/frame_list.h"

namespace tavrel {

/// The picture of a frame that is nothing but that picture: one opaque layer that covers the whole
/// frame at its own size, not cropped, turned, flipped, moved, faded, masked, filtered or blended.
/// Drawing such a frame would only copy its picture, so it can be written as it was decoded. Null
/// for any other frame.
const Picture* PlainPicture(const FrameList& frame);

/// Whether the layer is such a picture, whatever lies over it.
bool IsPlainLayer(const FrameLayer& layer, Size frame);

/// Whether the layer is a picture that drawing would only crop, scale and place: not turned,
/// flipped, rotated, moved, faded, masked, filtered or blended.
bool IsPlacedAsItIs(const FrameLayer& layer);

}  // namespace tavrel
