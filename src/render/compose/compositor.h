#pragma once

#include "engine/frame/frame_list.h"
#include "render/compose/canvas.h"

namespace tavrel {

/// Composes the frame over opaque black, stretched to `render_size`. `painter.result` tells whether
/// every step could be drawn.
Canvas RenderFrameList(Painter& painter, const FrameList& frame, Size render_size);

}  // namespace tavrel
