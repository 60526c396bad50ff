#pragma once

#include "api/model/virtual_video.h"
#include "platform/pending_file.h"

namespace tavrel {

/// Every file that the project reads: clips, tracks, masks, wipe and look-up pictures, captions,
/// stickers, and the definitions of its filters, transitions and animations with their shaders and
/// pictures. No output of the project may be written over one of them.
InputFiles FilesReadBy(const VirtualVideo& project);

}  // namespace tavrel
