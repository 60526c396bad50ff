#pragma once

#include "engine/frame/frame_list.h"
#include "render/compose/canvas.h"

namespace tavrel {

/// Lays a layer with pixels over the canvas, with all of its effects. The canvas may be the frame,
/// a group or a leaf of a blend tree: the layer looks the same in each.
void DrawPictureLayer(Painter& painter, Canvas& canvas, const FrameLayer& layer);

}  // namespace tavrel
