/*
 * Creates, changes, reorders and removes the groups on a context's list, whose order is the
 * drawing order. The creating calls meet in one helper that makes the effects first and then
 * inserts beside a neighbour. Changes to a single group go through a helper that is given the list
 * and its mutex, and they follow the group pointer only inside the change. After a new time range
 * or a removal the total time is worked out again.
 */
#include "engine/timeline/slide_group.h"

#include "engine/timeline/editing.h"
#include "platform/log.h"

namespace tavrel {
namespace {

enum class Side { Below, Above };

Created<SlideGroup> CreateGroup(SlideCtx& slide, Side side, const SlideGroup* neighbour,
                                TimeRange timeline, const EffectParams& params) {
  LogDebug("apiCreateSlideGroup timeline_start:%ld timeline_end:%ld\n", timeline.start,
           timeline.end);
  // The effects are made before the list is touched, so a failure here leaves the timeline as it
  // was.
  FilterCtx filter;
  if (const int result = MakeFilterCtx(slide, params, FromItsStart(timeline), filter); result < 0) {
    return result;
  }
  return EditTimelineLength(slide, [&]() -> Created<SlideGroup> {
    auto place = FindRecord(slide.group_list, neighbour);
    if (neighbour && place == slide.group_list.end()) return Fail(ErrorKind::BadArgument);
    // The new group goes in at `place`: the neighbour's own place puts it below the neighbour, the
    // next one above.
    if (neighbour && side == Side::Above) ++place;
    return &InsertGroup(slide, place, timeline, std::move(filter));
  });
}

template <typename Change>
int ChangeGroup(SlideCtx& slide, const SlideGroup* group, const Change& change) {
  return ChangeRecord(slide.frame_mutex, slide.group_list, group, change);
}

}  // namespace

Created<SlideGroup> apiCreateSlideGroup(SlideCtx& slide, TimeRange timeline,
                                        const EffectParams& params) {
  return CreateGroup(slide, Side::Above, nullptr, timeline, params);
}

Created<SlideGroup> apiCreateSlideGroup2(SlideCtx& slide, SlideGroup* after, TimeRange timeline,
                                         const EffectParams& params) {
  return CreateGroup(slide, Side::Above, after, timeline, params);
}

Created<SlideGroup> apiCreateSlideBeforeGroup(SlideCtx& slide, SlideGroup* before,
                                              TimeRange timeline, const EffectParams& params) {
  return CreateGroup(slide, Side::Below, before, timeline, params);
}

int apiSetSlideGroupStatus(SlideCtx& slide, SlideGroup* group, bool skipped) {
  return ChangeGroup(slide, group, [&] { group->skipped = skipped; });
}

int apiSetSlideGroupRepeat(SlideCtx& slide, SlideGroup* group, bool repeat) {
  return ChangeGroup(slide, group, [&] { group->repeat = repeat; });
}

int apiSetSlideGroupImageLink(SlideCtx& slide, SlideGroup* group, SlideGroup* linked,
                              GroupImageMode mode) {
  const std::lock_guard lock(slide.frame_mutex);
  // Even `None` needs two different listed groups, though it then stores a null link.
  if (!IsListed(slide.group_list, group) || !IsListed(slide.group_list, linked) || linked == group)
    return RefuseEdit();
  group->image_group = mode == GroupImageMode::None ? nullptr : linked;
  group->image_mode = mode;
  return kOk;
}

int apiUpdateSlideGroupTimeline(SlideCtx& slide, SlideGroup* group, TimeRange timeline) {
  const int result = ChangeGroup(slide, group, [&] { SetGroupTimeline(*group, timeline); });
  UpdateTotalTime(slide);
  return result;
}

int apiMoveSlideGroup(SlideCtx& slide, SlideGroup* group, SlideGroup* after) {
  const std::lock_guard lock(slide.frame_mutex);
  auto& list = slide.group_list;
  const auto place = FindRecord(list, group);
  if (place == list.end() || (after && !IsListed(list, after))) return RefuseEdit();
  if (group == after) return kOk;

  std::unique_ptr<SlideGroup> moved = std::move(*place);
  list.erase(place);
  // The erase shifts the places behind it, so `after` is looked up again. With A, B, C from the
  // bottom, moving A above C leaves B, C, and the insert at index 2 gives B, C, A.
  list.insert(after ? FindRecord(list, after) + 1 : list.begin(), std::move(moved));
  return kOk;
}

int apiClearSlideGroup(SlideCtx& slide, SlideGroup* group) {
  LogDebug("apiClearSlideGroup hGroup:%p\n", static_cast<void*>(group));
  if (slide.play_state == PlayState::Playing) return RefuseEdit();
  const int result = ChangeGroup(slide, group, [&] {
    // The elements are taken out first and live until this change ends. They keep their items
    // alive through the loop, also when two of them play the same item.
    const auto elements = std::move(group->element_list);
    RemoveGroup(slide, *group);
    for (const auto& element : elements) RemoveMediaIfUnplayed(slide, *element->hMedia);
  });
  UpdateTotalTime(slide);
  return result;
}

}  // namespace tavrel
