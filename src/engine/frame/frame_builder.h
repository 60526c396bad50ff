#pragma once

#include "engine/frame/element_picture.h"
#include "engine/frame/timing.h"
#include "engine/slide_ctx.h"

// The layers of an instant. The caller holds the context's frame_mutex. Any time may be asked for
// in any order; going forward in small steps is the fast way. A file that cannot be decoded fails
// the call that needs it, and leaves its path with the context; whether that ends the run is for
// the caller to say.

namespace tavrel {

/// Fills `frame`, but for its flags, with the layers of `time_us`.
int PreviewProcessGroupList(SlideCtx& slide, int64_t time_us, FrameUse use, FrameList& frame);

/// What a preview can show while the whole frame is still being opened: the layers up to an item
/// with `show_first_frame`, once for each such item. 0 when there is nothing to gain.
int PreviewFirstFrame(SlideCtx& slide, int64_t time_us, FrameList& frame);

/// Whether the group is composed by itself, and then placed by its own effect entry.
bool HasOwnEffect(const SlideGroup& group);

}  // namespace tavrel
