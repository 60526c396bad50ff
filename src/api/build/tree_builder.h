#pragma once

#include "api/model/scene.h"
#include "engine/slide_ctx.h"

// The three blend trees of a project. A tree that is on the right files is only placed anew, so
// that its decoders stay open.

namespace tavrel {

/// Shows the clip, placed by `params`, through its mask video.
int BuildMaskVideoTree(SlideCtx& slide, VEMedia& clip, const EffectParams& params);

/// Whether the clip is an overlay or sticker video, which is screened over the picture below it.
bool IsScreenedVideo(const VEMedia& clip);
int qvVEAddOverlayGroup(SlideCtx& slide, VEMedia& clip);

/// Shows a group caption's first mask video through its second.
int BuildCaptionMaskTree(SlideCtx& slide, VEScene& scene);

int DeleteTree(SlideCtx& slide, BuiltTree& tree);

}  // namespace tavrel
