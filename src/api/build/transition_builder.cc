#include "api/build/transition_builder.h"

#include <algorithm>

#include "api/build/scene_elements.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr std::array<uint8_t, 4> kBlackPixel{0, 0, 0, UINT8_MAX};

/// How much of a transition lies on each side of the cut between two scenes that abut.
struct CutSides {
  int64_t before = 0;
  int64_t after = 0;
};

CutSides SidesOf(const Transition& transition) {
  const int64_t duration = transition.duration;
  switch (transition.mode) {
    case TransitionMode::BeforeCut:
      return {duration, 0};
    case TransitionMode::AcrossCut:
      return {duration / 2, duration / 2};
    case TransitionMode::AfterCut:
      return {0, duration};
    default:
      return {};
  }
}

/// The transition, shortened to the time that the two scenes have for it.
Transition FitBetween(const VEScene& earlier, const VEScene& later) {
  Transition transition = earlier.settings.transition;
  const TimeRange from = earlier.settings.timeline;
  const TimeRange to = later.settings.timeline;
  const int64_t time_before = std::min(from.Length(), to.start);
  int64_t room = std::min(from.end, to.end) - to.start;
  if (transition.mode == TransitionMode::BeforeCut) room = time_before;
  if (transition.mode == TransitionMode::AcrossCut) room = 2 * std::min(time_before, to.Length());
  if (transition.mode == TransitionMode::AfterCut) room = to.Length();
  transition.duration = std::min(transition.duration, room);
  return transition;
}

/// What an element that shows its group's own picture adds to it.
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
  } else if (HasExtension(transition.path, {".jpg", ".jpeg"})) {
    look.params.gray_picture = {transition.path};
  } else if (transition.mode == TransitionMode::Overlap &&
             HasExtension(transition.path, {".zolp"})) {
    look.params.mask = {transition.path};
  } else {
    return std::nullopt;
  }
  return look;
}

TransitionLook Playing(ProgressPart part, TransitionLook look) {
  look.params.motion_param.part = part;
  return look;
}

int AddGroupPicture(SlideCtx& slide, VEScene& scene, SlideGroup* group, TimeRange window,
                    const TransitionLook& look) {
  if (window.Length() <= 0) return kOk;
  const auto item = KeepWithElements(scene, apiAddMediaSource(slide, kGroupVideoName));
  if (!item) return item.result;
  return FirstError({apiSetMediaVideoFilter(slide, item.record, look.filters),
                     AddElement(slide, group, item.record, {window}, look.params)});
}

/// Extends the scene over `timeline` with its first or last picture.
int AddStillGroup(SlideCtx& slide, VEScene& scene, GroupImageMode picture, TimeRange timeline,
                  const TransitionLook& look) {
  if (timeline.Length() <= 0) return kOk;
  const bool first = picture == GroupImageMode::Start;
  const auto group = first ? apiCreateSlideBeforeGroup(slide, scene.hGroup, timeline)
                           : apiCreateSlideGroup2(slide, scene.hGroup, timeline);
  if (!group) return group.result;
  (first ? scene.hInGroup : scene.hOutGroup) = group.record;
  return FirstError({apiSetSlideGroupImageLink(slide, group.record, scene.hGroup, picture),
                     apiSetSlideGroupStatus(slide, group.record, scene.settings.disabled),
                     AddGroupPicture(slide, scene, group.record, {0, timeline.Length()}, look)});
}

int BuildIncoming(SlideCtx& slide, VEScene& scene) {
  const Transition& transition = scene.in_transition;
  const std::optional<TransitionLook> look = IncomingLook(transition);
  if (!look) return Fail(ErrorKind::BadArgument);

  const int64_t start = scene.settings.timeline.start;
  const CutSides sides = SidesOf(transition);
  const TimeRange own{
      0, transition.mode == TransitionMode::Overlap ? transition.duration : sides.after};
  const bool split = transition.mode == TransitionMode::AcrossCut;
  // The wipe must bring in the bars beside a fitted picture too, or the earlier scene would stay in
  // them to the last moment. The scene's first instant is also its still picture.
  const TimeRange bars{0, look->params.gray_picture ? std::max<int64_t>(own.end, 1) : 0};
  return FirstError(
      {AddStillGroup(slide, scene, GroupImageMode::Start, {start - sides.before, start},
                     Playing(split ? ProgressPart::FirstHalf : ProgressPart::Whole, *look)),
       AddGroupPicture(slide, scene, scene.hGroup, own,
                       Playing(split ? ProgressPart::SecondHalf : ProgressPart::Whole, *look)),
       AddColourElement(slide, scene, kBlackPixel, bars)});
}

int BuildOutgoing(SlideCtx& slide, VEScene& scene) {
  const Transition& transition = scene.out_transition;
  const TransitionLook look = OutgoingLook(transition);
  const int64_t end = scene.settings.timeline.end;
  const int64_t length = scene.settings.timeline.Length();
  const CutSides sides = SidesOf(transition);
  const int64_t own =
      transition.mode == TransitionMode::Overlap ? transition.duration : sides.before;
  return FirstError(
      {AddGroupPicture(slide, scene, scene.hGroup, {std::max<int64_t>(length - own, 0), length},
                       look),
       AddStillGroup(slide, scene, GroupImageMode::End, {end, end + sides.after}, look)});
}

}  // namespace

void qvVEBuildTransition(const SceneList& scenes) {
  for (const auto& scene : scenes) {
    const VEScene* previous = qvVEFindPrevScene(scenes, *scene);
    const VEScene* next = qvVEFindNextScene(scenes, *scene);
    const bool leads_on = next && qvVEFindPrevScene(scenes, *next) == scene.get();
    Transition in = previous ? FitBetween(*previous, *scene) : Transition{};
    Transition out = leads_on ? FitBetween(*scene, *next) : Transition{};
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
