#pragma once

#include "engine/slide_ctx.h"

namespace tavrel {

struct RtmpContext;

/// The body of an export's audio thread. Mixes the whole timeline, from 0 to `total_time` to the
/// sample, into the started encoder, and marks the end of its audio whatever happens. It ends early
/// on `abort_request`, reports a failure through FailRun, and keeps `progress` when asked to.
void ThreadDispatchAudio(SlideCtx& slide, RtmpContext& encoder, bool report_progress);

}  // namespace tavrel
