#pragma once

#include <array>

#include "api/model/scene.h"
#include "engine/slide_ctx.h"

// The small steps by which every builder puts a scene's pictures into the engine.

namespace tavrel {

/// The first failure among the results of some steps, else kOk. The steps run in order, and all of
/// them run, so none may depend on the success of another.
inline int FirstError(std::initializer_list<int> results) {
  for (const int result : results) {
    if (result < 0) return result;
  }
  return kOk;
}

/// Has a new item removed with the scene's elements.
Created<SlideMedia> KeepWithElements(VEScene& scene, Created<SlideMedia> media);

/// Fails as for any missing input unless `path` is empty or can be read. The renderer would only
/// find that out in the middle of a run.
int CheckShaderFile(SlideCtx& slide, const std::string& path);

/// Adds an element on top of `group`. An empty window adds nothing.
int AddElement(SlideCtx& slide, SlideGroup* group, SlideMedia* media, ElementTiming timing,
               const EffectParams& params);

/// Fills the frame with a B,G,R,A colour, on top of the scene's elements so far.
int AddColourElement(SlideCtx& slide, VEScene& scene, std::array<uint8_t, 4> pixel,
                     TimeRange window);

/// Removes the scene's elements and transitions. Its group, its clips' items and its trees stay.
int ClearSceneElements(SlideCtx& slide, VEScene& scene);

}  // namespace tavrel
