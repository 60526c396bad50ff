#pragma once

#include "api/model/virtual_video.h"

namespace tavrel {

/// Brings the engine's audio items into line with the project's tracks and its clips' own sound.
int qvVEBuildAudio(VirtualVideo& project);

/// Takes the sound out of the engine.
int ReleaseSound(SlideCtx& slide, TimelineSound& sound);

}  // namespace tavrel
