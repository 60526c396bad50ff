/*
 * Makes scenes, attaches clips to them and works out which scenes a transition joins. Both
 * searches rest on LeadsInto, which weighs the two timelines against the mode of the earlier
 * scene's transition, and the backward search repeats the forward one so that both agree on a
 * pair.
 */
#include "api/model/scene.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/log.h"

namespace tavrel {
namespace {

/// Scenes that are no further apart than this still abut.
constexpr int64_t kNeighbourTolerance = 100 * kMillisecond;

bool LeadsInto(const VEScene& earlier, const VEScene& later) {
  const Transition& transition = earlier.settings.transition;
  const TimeRange from = earlier.settings.timeline;
  const int64_t start = later.settings.timeline.start;
  if (!transition.Exists() || start <= from.start) return false;
  if (earlier.nType != SceneKind::Normal || later.nType != SceneKind::Normal) return false;
  if (!HasContent(earlier) || !HasContent(later)) return false;
  // The later scene must start within the transition's length before the cut: with an end of 5 s
  // and a duration of 1 s, a start of 4 s fits and one of 5 s does not.
  if (transition.mode == TransitionMode::Overlap) {
    return start < from.end && start >= from.end - transition.duration;
  }
  // A gap and an overlap are both tolerated, up to 100 ms either way.
  return std::abs(start - from.end) <= kNeighbourTolerance;
}

}  // namespace

std::unique_ptr<VEScene> CreateScene(SceneKind kind, TimeRange timeline) {
  const auto [start, end] = timeline;
  // A range of no length passes if it lies above 0, but HasContent then counts the scene as empty.
  if (start < 0 || end <= 0 || end < start || !IsSaneTime(end)) {
    LogKernel("qvVECreateScene Failed! timeline_start:%ld timeline_end:%ld", start, end);
    return nullptr;
  }
  LogKernel("qvVECreateScene timeline_start:%ld timeline_end:%ld", start, end);
  auto scene = std::make_unique<VEScene>();
  scene->nType = kind;
  scene->settings.timeline = timeline;
  return scene;
}

VEMedia& AppendClip(VEScene& scene, std::unique_ptr<VEMedia> clip) {
  clip->scene = &scene;
  scene.dirty = true;
  return *scene.pMediaList.emplace_back(std::move(clip));
}

bool HasContent(const VEScene& scene) {
  return scene.settings.timeline.Length() > 0 &&
         !(scene.pMediaList.empty() && scene.settings.masks.mask_video1.empty());
}

// The values of SceneKind are not in stacking order, hence the table: Filter has the value 2 but
// gets layer 5, and a group caption shares layer 4 with Caption.
int LayerOf(const VEScene& scene) {
  constexpr SceneKind kBottomToTop[] = {SceneKind::Normal,  SceneKind::PictureInPicture,
                                        SceneKind::Overlay, SceneKind::Sticker,
                                        SceneKind::Caption, SceneKind::Filter};
  const SceneKind kind = IsCaptionScene(scene) ? SceneKind::Caption : scene.nType;
  return static_cast<int>(std::ranges::find(kBottomToTop, kind) - kBottomToTop);
}

VEScene* qvVEFindNextScene(const SceneList& scenes, const VEScene& scene) {
  const auto next =
      std::ranges::find_if(scenes, [&](const auto& other) { return LeadsInto(scene, *other); });
  return next == scenes.end() ? nullptr : next->get();
}

// Several scenes may lead into this one; one whose own first match is another scene is passed
// over.
VEScene* qvVEFindPrevScene(const SceneList& scenes, const VEScene& scene) {
  const auto previous = std::ranges::find_if(scenes, [&](const auto& other) {
    return LeadsInto(*other, scene) && qvVEFindNextScene(scenes, *other) == &scene;
  });
  return previous == scenes.end() ? nullptr : previous->get();
}

}  // namespace tavrel
