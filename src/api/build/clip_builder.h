#pragma once

#include "api/model/scene.h"
#include "engine/slide_ctx.h"

// These add to the group of the clip's scene, on top of what it holds.

namespace tavrel {

/// Makes the clip's media item when it has none, and hands it the clip's settings.
int qvVEMediaUpdateFilterToKernel(SlideCtx& slide, VEMedia& clip);

/// The blurred copy or the colour behind a clip of a normal scene.
int BuildClipBackground(SlideCtx& slide, VEMedia& clip);

/// The elements, or the blend tree, that show the clip.
int qvVEBuildGroupElement(SlideCtx& slide, VEMedia& clip);

/// Removes the clip's item and its tree, and with them all elements of its scene.
int ReleaseClipPictures(SlideCtx& slide, VEMedia& clip);

}  // namespace tavrel
