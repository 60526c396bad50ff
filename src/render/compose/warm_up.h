#pragma once

#include "render/compose/painter.h"

namespace tavrel {

/// Has the driver compile what most timelines need: video, stills, captions and wipes. Each
/// would otherwise cost a playing preview a few frames when it first appears.
int WarmUp(Painter& painter);

}  // namespace tavrel
