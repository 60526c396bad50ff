#pragma once

#include "api/model/scene.h"
#include "engine/slide_ctx.h"

namespace tavrel {

/// Pairs each transition with the scene that it leads into, and marks the scenes whose transitions
/// have changed as dirty.
void qvVEBuildTransition(const SceneList& scenes);

/// Adds both of a scene's sides of its transitions, once its clips are built.
int BuildTransitionElements(SlideCtx& slide, VEScene& scene);

}  // namespace tavrel
