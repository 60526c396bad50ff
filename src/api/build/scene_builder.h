#pragma once

#include "api/model/scene.h"
#include "engine/slide_ctx.h"

namespace tavrel {

/// Builds the pictures of every dirty scene, and stacks all groups in the order they are drawn.
int qvVEBuildScene(SlideCtx& slide, const SceneList& scenes);

/// Leaves only an empty group, so that the timeline keeps its length.
int BuildSceneWithoutPictures(SlideCtx& slide, VEScene& scene);

/// Takes all pictures of the scene out of the engine.
int ReleaseScenePictures(SlideCtx& slide, VEScene& scene);

}  // namespace tavrel
