/*
 * Adds single elements and media items to a scene's groups and takes them out again. Items made
 * for the scene itself, rather than for a clip, are noted in its extra media, and clearing relies
 * on that list to find them.
 */
#include "api/build/scene_elements.h"

#include <utility>

#include "api/build/placement.h"
#include "platform/path.h"

namespace tavrel {

Created<SlideMedia> KeepWithElements(VEScene& scene, Created<SlideMedia> media) {
  if (media) scene.extra_media.push_back(media.record);
  return media;
}

int CheckShaderFile(SlideCtx& slide, const std::string& path) {
  if (path.empty() || IsFileReadable(path)) return kOk;
  // The path is noted before failing, so that the failure can be traced to the file.
  SetFailedMediaPath(slide, path);
  return Fail(ErrorKind::MediaNotOpened);
}

int AddElement(SlideCtx& slide, SlideGroup* group, SlideMedia* media, ElementTiming timing,
               const EffectParams& params) {
  if (timing.timeline.Length() <= 0) return kOk;
  return apiAddSlideGroupElement(slide, group, media, timing, params).result;
}

int AddColourElement(SlideCtx& slide, VEScene& scene, std::array<uint8_t, 4> pixel,
                     TimeRange window) {
  const auto colour = KeepWithElements(scene, apiAddMediaSource2(slide, pixel));
  if (!colour) return colour.result;
  return AddElement(slide, scene.hGroup, colour.record, {window},
                    StillAt({.show = WholeOf(slide.size)}));
}

int ClearSceneElements(SlideCtx& slide, VEScene& scene) {
  // Marked before anything is removed, so a failure halfway still leads to a rebuild.
  scene.dirty = true;
  // An item leaves the list only after the engine has cleared it, so another attempt starts at the
  // one that failed.
  for (; !scene.extra_media.empty(); scene.extra_media.pop_back()) {
    if (const int result = apiClearMedia(slide, scene.extra_media.back()); result < 0)
      return result;
  }
  for (SlideGroup** still : {&scene.hInGroup, &scene.hOutGroup}) {
    if (!*still) continue;
    if (const int result = apiClearSlideGroup(slide, *still); result < 0) return result;
    *still = nullptr;
  }
  while (scene.hGroup && !scene.hGroup->element_list.empty()) {
    GroupElement* element = scene.hGroup->element_list.back().get();
    // The media stay because clips keep their items across rebuilds; the scene's own items were
    // cleared above.
    const int result = apiDeleteGroupElement(slide, scene.hGroup, element, /*delete_media=*/false);
    if (result < 0) return result;
  }
  return kOk;
}

}  // namespace tavrel
