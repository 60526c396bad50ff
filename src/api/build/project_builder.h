#pragma once

#include "api/model/virtual_video.h"

namespace tavrel {

enum class BuildScope {
  Everything,
  Pictures,  ///< For a snapshot, which a missing sound file must not fail.
  Sound,     ///< For an export without video. The pictures are taken out of the engine.
};

/// Brings the engine into line with the project. It costs little where nothing has changed. The
/// engine must not be playing.
int BuildProject(VirtualVideo& project, BuildScope scope = BuildScope::Everything);

/// Sets the format that the next run mixes its sound in.
int SetMixFormat(SlideCtx& slide, PcmFormat format);

}  // namespace tavrel
