#include "api/build/transition_builder.h"

#include <algorithm>

#include "api/build/scene_elements.h"
#include "engine/frame/timing.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr std::array<uint8_t, 4> kBlackPixel{0, 0, 0, UINT8_MAX};

/// Scenes that abut may be a little apart, or overlap a little. Their transition spans that too.
TimeRange WindowBetween(const VEScene& earlier, const VEScene& later) {
  const int64_t duration = earlier.settings.transition.duration;
  const TimeRange from = earlier.settings.timeline;
  const TimeRange to = later.settings.timeline;
  switch (earlier.settings.transition.mode) {
    case TransitionMode::BeforeCut: {
      const int64_t cut = std::max(from.end, to.start);
      return {std::max(cut - duration, from.start), cut};
    }
    case TransitionMode::AcrossCut: {
      const int64_t half = std::min({duration / 2, to.start - from.start, to.Length()});
      return {to.start - half, to.start + half};
    }
    case TransitionMode::AfterCut: {
      const int64_t cut = std::min(from.end, to.start);
      return {cut, std::min(cut + duration, to.end)};
    }
    default:
      return {to.start, std::min(from.end, to.end)};
  }
}

Passage PassageBetween(const VEScene& earlier, const VEScene& later) {
  return {earlier.settings.transition, WindowBetween(earlier, later)};
}

/// What an element that shows a scene's picture adds to it.
struct TransitionLook {
  FilterItemList filters;
  EffectParams params;
};

TransitionLook OutgoingLook(const Transition& transition) {
  if (transition.type != TransitionType::Shader || transition.path.empty()) return {};
  return {.filters = {{VFT_ID_TRANSITION_FROM}}};
}

std::optional<TransitionLook> IncomingLook(const Transition& transition) {
  TransitionLook look;
  if (transition.type == TransitionType::Shader) {
    if (!transition.path.empty()) look.filters = {{VFT_ID_TRANSITION, transition.path}};
  } else if (IsGreyWipe(transition.path)) {
    look.params.gray_picture = {transition.path};
  } else if (transition.mode == TransitionMode::Overlap && IsMaskWipe(transition.path)) {
    look.params.mask = {transition.path};
  } else {
    return std::nullopt;
  }
  return look;
}

/// One side of a transition is a group of its own, linked to the scene's. It shows the scene while
/// that is on screen, and its first or last picture before or after; and it keeps to the timeline's
/// clock when the scene repeats.
int AddSide(SlideCtx& slide, VEScene& scene, GroupImageMode picture, TimeRange window,
            const TransitionLook& look) {
  const bool incoming = picture == GroupImageMode::Start;
  const auto group = incoming ? apiCreateSlideBeforeGroup(slide, scene.hGroup, window)
                              : apiCreateSlideGroup2(slide, scene.hGroup, window);
  if (!group) return group.result;
  (incoming ? scene.hInGroup : scene.hOutGroup) = group.record;

  const auto item = KeepWithElements(scene, apiAddMediaSource(slide, kGroupVideoName));
  if (!item) return item.result;
  return FirstError(
      {apiSetSlideGroupImageLink(slide, group.record, scene.hGroup, picture),
       apiSetSlideGroupStatus(slide, group.record, scene.settings.disabled),
       apiSetMediaVideoFilter(slide, item.record, look.filters),
       AddElement(slide, group.record, item.record, {{0, window.Length()}}, look.params)});
}

/// A wipe must bring in the bars beside a fitted picture too, or the earlier scene would stay in
/// them to the last moment.
int AddBlackBars(SlideCtx& slide, VEScene& scene) {
  SlideGroup& group = *scene.hGroup;
  // The scene's first instant is also its still picture.
  int64_t end = std::max<int64_t>(scene.in_transition.window.end - group.timeline.start, 1);
  if (const int64_t period = RepeatPeriod(group); period > 0) end = std::min(end, period);
  const int result = AddColourElement(slide, scene, kBlackPixel, {0, end});
  return result < 0 ? result
                    : apiUpdateElementLevel(slide, &group, group.element_list.back().get());
}

int BuildIncoming(SlideCtx& slide, VEScene& scene) {
  const auto& [transition, window] = scene.in_transition;
  const std::optional<TransitionLook> look = IncomingLook(transition);
  if (!look) return Fail(ErrorKind::BadArgument);
  const bool wipes = transition.type == TransitionType::GrayPicture;
  return FirstError({wipes ? AddBlackBars(slide, scene) : CheckShaderFile(slide, transition.path),
                     AddSide(slide, scene, GroupImageMode::Start, window, *look)});
}

int BuildOutgoing(SlideCtx& slide, VEScene& scene) {
  const auto& [transition, window] = scene.out_transition;
  return AddSide(slide, scene, GroupImageMode::End, window, OutgoingLook(transition));
}

}  // namespace

void qvVEBuildTransition(const SceneList& scenes) {
  for (const auto& scene : scenes) {
    const VEScene* previous = qvVEFindPrevScene(scenes, *scene);
    const VEScene* next = qvVEFindNextScene(scenes, *scene);
    const bool leads_on = next && qvVEFindPrevScene(scenes, *next) == scene.get();
    Passage in = previous ? PassageBetween(*previous, *scene) : Passage{};
    Passage out = leads_on ? PassageBetween(*scene, *next) : Passage{};
    if (in == scene->in_transition && out == scene->out_transition) continue;
    scene->in_transition = std::move(in);
    scene->out_transition = std::move(out);
    scene->dirty = true;
  }
}

int BuildTransitionElements(SlideCtx& slide, VEScene& scene) {
  return FirstError({scene.out_transition.Exists() ? BuildOutgoing(slide, scene) : kOk,
                     scene.in_transition.Exists() ? BuildIncoming(slide, scene) : kOk});
}

}  // namespace tavrel
