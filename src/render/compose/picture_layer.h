#pragma once

#include "engine/frame/frame_list.h"
#include "render/compose/canvas.h"

namespace tavrel {

/// Lays a layer with pixels over the canvas, with all of its effects. The canvas may be the frame,
/// a group or a leaf of a blend tree: the layer looks the same in each.
void DrawPictureLayer(Painter& painter, Canvas& canvas, const FrameLayer& layer);

/// Shrinks the videos that the frame's layers show smaller than decoded side by side, before any of
/// them is drawn: one after the other on the drawing thread, they would take most of a frame's
/// time.
void ShrinkAhead(Painter& painter, const FrameList& frame);

}  // namespace tavrel
