#pragma once

#include "engine/slide_ctx.h"

namespace tavrel {

/// Whether the path's extension asks for a file without video.
bool IsAudioOnlyPath(const std::string& path);

/// Writes the timeline to `out_path` and returns when the file is finished. A stopped export
/// returns kOk. The caller has stopped any preview, and has called BeginRun: a stop that came since
/// then counts.
int apiEditMedia(SlideCtx& slide);

/// Stops an export or a snapshot, from any thread.
void apiEditStop(SlideCtx& slide);

}  // namespace tavrel
