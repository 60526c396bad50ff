/*
 * Turns scenes into engine groups and then puts all groups in drawing order. A dirty scene is
 * emptied and refilled step by step, while a clean one keeps what it has. Stacking runs on each
 * call, even when no scene was dirty, and moves only the groups that are out of place. Releasing a
 * scene undoes the build from its elements up to its group.
 */
#include "api/build/scene_builder.h"

#include <algorithm>
#include <unordered_set>

#include "api/build/clip_builder.h"
#include "api/build/scene_elements.h"
#include "api/build/transition_builder.h"
#include "api/build/tree_builder.h"

namespace tavrel {
namespace {

std::vector<VEMedia*> ClipsBottomFirst(const VEScene& scene) {
  std::vector<VEMedia*> clips;
  for (const auto& clip : scene.pMediaList) {
    // Among several bottom-most clips the last one listed ends up lowest: a, b, c, d with b and d
    // bottom-most gives d, b, a, c.
    clips.insert(clip->settings.bottom_most ? clips.begin() : clips.end(), clip.get());
  }
  return clips;
}

int EnsureGroup(SlideCtx& slide, VEScene& scene) {
  const SceneSettings& settings = scene.settings;
  if (!scene.hGroup) {
    const auto group = apiCreateSlideGroup(slide, settings.timeline);
    if (!group) return group.result;
    scene.hGroup = group.record;
  }
  // A group that was kept from an earlier build gets the current settings here, as a new one does.
  return FirstError({apiUpdateSlideGroupTimeline(slide, scene.hGroup, settings.timeline),
                     apiSetSlideGroupRepeat(slide, scene.hGroup, settings.repeat),
                     apiSetSlideGroupStatus(slide, scene.hGroup, settings.disabled)});
}

int BuildClips(SlideCtx& slide, VEScene& scene) {
  const std::vector<VEMedia*> clips = ClipsBottomFirst(scene);
  // Step by step for all clips, so that no clip's background covers another clip.
  for (const auto step :
       {qvVEMediaUpdateFilterToKernel, BuildClipBackground, qvVEBuildGroupElement}) {
    for (VEMedia* clip : clips) {
      if (const int result = step(slide, *clip); result < 0) return result;
    }
  }
  return kOk;
}

int qvVEBuildSceneGroup(SlideCtx& slide, VEScene& scene) {
  if (!HasContent(scene)) return ReleaseScenePictures(slide, scene);
  // The order matters: old elements go first, the clips need the group, and the transition groups
  // are linked to it.
  for (const auto step : {ClearSceneElements, EnsureGroup, BuildCaptionMaskTree, BuildClips,
                          BuildTransitionElements}) {
    if (const int result = step(slide, scene); result < 0) return result;
  }
  return kOk;
}

/// By layer and level, then in the order they were added; but a scene that comes in by a transition
/// lies above the scene that it follows.
std::vector<const VEScene*> ScenesBottomFirst(const SceneList& scenes) {
  std::vector<const VEScene*> order;
  std::unordered_set<const VEScene*> placed;
  for (const auto& listed : scenes) {
    const auto chain_start = std::ssize(order);
    // Walks back from a scene to those it follows, so the chain is collected top first and then
    // reversed. If B comes in from A and is listed first, the walk gives B, A and the reversal A,
    // B. A scene already placed ends the walk, which also keeps a ring of scenes from looping for
    // ever.
    for (const VEScene* scene = listed.get(); scene && placed.insert(scene).second;
         scene = scene->in_transition.Exists() ? qvVEFindPrevScene(scenes, *scene) : nullptr) {
      order.push_back(scene);
    }
    std::reverse(order.begin() + chain_start, order.end());
  }
  // The sort must be stable, or scenes of equal layer and level would lose the order made above.
  std::ranges::stable_sort(order, {}, [](const VEScene* scene) {
    const bool has_level = scene->nType == SceneKind::PictureInPicture;
    return std::pair(LayerOf(*scene), has_level ? scene->settings.pip_level : 0);
  });
  return order;
}

void AppendLeafGroups(const BuiltTree& tree, std::vector<SlideGroup*>& groups) {
  if (!tree.root) return;
  groups.push_back(tree.root->left->hConGroup);
  groups.push_back(tree.root->right->hConGroup);
}

std::vector<SlideGroup*> GroupsBottomFirst(const SceneList& scenes) {
  std::vector<SlideGroup*> groups;
  for (const VEScene* scene : ScenesBottomFirst(scenes)) {
    // A group caption's videos are the backdrop of its captions.
    AppendLeafGroups(scene->mask_tree, groups);
    // The incoming side lies under the scene's own group and the outgoing side over it. The trees
    // of its clips come above all three.
    groups.insert(groups.end(), {scene->hInGroup, scene->hGroup, scene->hOutGroup});
    for (const VEMedia* clip : ClipsBottomFirst(*scene)) AppendLeafGroups(clip->tree, groups);
  }
  // Scenes without a group or a transition side leave nulls, which would upset the positions
  // compared when stacking.
  std::erase(groups, nullptr);
  return groups;
}

int StackGroups(SlideCtx& slide, const SceneList& scenes) {
  const std::vector<SlideGroup*> groups = GroupsBottomFirst(scenes);
  for (size_t i = 0; i < groups.size(); ++i) {
    // Everything below position i is already right. With A, C, B in the engine and A, B, C wanted,
    // B is moved next to A and C then needs no move.
    if (slide.group_list[i].get() == groups[i]) continue;
    const int result = apiMoveSlideGroup(slide, groups[i], i == 0 ? nullptr : groups[i - 1]);
    if (result < 0) return result;
  }
  return kOk;
}

}  // namespace

int qvVEBuildScene(SlideCtx& slide, const SceneList& scenes) {
  for (const auto& scene : scenes) {
    if (!scene->dirty) continue;
    if (const int result = qvVEBuildSceneGroup(slide, *scene); result < 0) return result;
    // Cleared only after success, so a scene that failed is built again by the next call.
    scene->dirty = false;
  }
  return StackGroups(slide, scenes);
}

int BuildSceneWithoutPictures(SlideCtx& slide, VEScene& scene) {
  // The release also forgets the old group, so a scene with content gets a fresh, empty one.
  if (const int result = ReleaseScenePictures(slide, scene); result < 0) return result;
  return HasContent(scene) ? EnsureGroup(slide, scene) : kOk;
}

int ReleaseScenePictures(SlideCtx& slide, VEScene& scene) {
  if (const int result = ClearSceneElements(slide, scene); result < 0) return result;
  for (const auto& clip : scene.pMediaList) {
    if (const int result = ReleaseClipPictures(slide, *clip); result < 0) return result;
  }
  if (const int result = DeleteTree(slide, scene.mask_tree); result < 0) return result;
  const int result = scene.hGroup ? apiClearSlideGroup(slide, scene.hGroup) : kOk;
  // The pointer is dropped only once the group is gone, so a failed release can be tried again.
  if (result >= 0) scene.hGroup = nullptr;
  return result;
}

}  // namespace tavrel
