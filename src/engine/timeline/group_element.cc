/*
 * Adds, changes, reorders and deletes the elements of a group. Each edit takes frame_mutex, checks
 * that the pointers it was given are still on the context's lists, and otherwise returns
 * RefuseEdit with the timeline unchanged. Effect contexts are built before the lock and moved in
 * under it. Reordering and deleting are also refused during playback.
 */
#include "engine/timeline/editing.h"
#include "platform/log.h"

namespace tavrel {
namespace {

bool HasElement(const SlideCtx& slide, const SlideGroup* group, const GroupElement* element) {
  // Membership is tested before the group is followed, so a pointer to a deleted group is refused
  // without being dereferenced here.
  return IsListed(slide.group_list, group) && IsListed(group->element_list, element);
}

// The one element of a blend leaf's group belongs to the leaf.
bool MayChangeElements(const SlideCtx& slide, const SlideGroup* group) {
  return IsListed(slide.group_list, group) && !group->blend_leaf;
}

}  // namespace

Created<GroupElement> apiAddSlideGroupElement(SlideCtx& slide, SlideGroup* group, SlideMedia* media,
                                              ElementTiming timing, const EffectParams& params) {
  LogDebug("apiAddSlideGroupElement media_time_start:%ld timeline_start:%ld timeline_end:%ld\n",
           timing.media_time_start, timing.timeline.start, timing.timeline.end);
  auto element = std::make_unique<GroupElement>();
  element->timeline = timing.timeline;
  element->media_time_start = timing.media_time_start;
  const int result = MakeFilterCtx(slide, params, timing.timeline, element->filter_ctx);
  if (result < 0) return result;

  const std::lock_guard lock(slide.frame_mutex);
  const auto item = FindRecord(slide.media_list, media);
  if (!MayChangeElements(slide, group) || item == slide.media_list.end()) return RefuseEdit();
  // The element shares ownership with the list, through the list's own pointer and not the raw one
  // passed in.
  element->hMedia = *item;
  return group->element_list.emplace_back(std::move(element)).get();
}

int apiUpdateElementMedia(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                          SlideMedia* media, ElementTiming timing) {
  const std::lock_guard lock(slide.frame_mutex);
  const auto item = FindRecord(slide.media_list, media);
  if (!MayChangeElements(slide, group) || !IsListed(group->element_list, element) ||
      item == slide.media_list.end()) {
    return RefuseEdit();
  }
  element->hMedia = *item;
  element->timeline = timing.timeline;
  element->media_time_start = timing.media_time_start;
  // The effects stay as they are and just move to the new range, which is the element's timeline
  // as given, not shifted to start at 0 as for a group.
  apiFilterSetTimeRange(element->filter_ctx, timing.timeline);
  return kOk;
}

int apiUpdateElementMoveParam(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                              const EffectParams& params) {
  FilterCtx filter;
  // The window is left empty because the element's timeline may be read only under the lock; the
  // real range is set below, once the element is known to exist.
  if (const int result = MakeFilterCtx(slide, params, {}, filter); result < 0) return result;

  const std::lock_guard lock(slide.frame_mutex);
  // The element of a blend leaf's group passes this test, unlike that of MayChangeElements, so its
  // effects can be replaced here.
  if (!HasElement(slide, group, element)) return RefuseEdit();
  apiFilterSetTimeRange(filter, element->timeline);
  element->filter_ctx = std::move(filter);
  return kOk;
}

int apiUpdateElementLevel(SlideCtx& slide, SlideGroup* group, GroupElement* element) {
  const std::lock_guard lock(slide.frame_mutex);
  if (slide.play_state == PlayState::Playing || !HasElement(slide, group, element)) {
    return RefuseEdit();
  }
  const auto place = FindRecord(group->element_list, element);
  LogDebug("apiUpdateElementLevel level:1 nOldLevel:%ld\n",
           place - group->element_list.begin() + 1);
  // Moves the element to the front and keeps the order of the others: for C, the list A, B, C, D
  // becomes C, A, B, D, and the old level logged is 3.
  std::rotate(group->element_list.begin(), place, place + 1);
  return kOk;
}

int apiSetElementStatus(SlideCtx& slide, SlideGroup* group, GroupElement* element, bool skipped) {
  const std::lock_guard lock(slide.frame_mutex);
  if (!HasElement(slide, group, element)) return RefuseEdit();
  element->skipped = skipped;
  return kOk;
}

int apiDeleteGroupElement(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                          bool delete_media) {
  LogDebug("apiDeleteGroupElement  delete_media:%d\r\n", delete_media);
  const std::lock_guard lock(slide.frame_mutex);
  if (slide.play_state == PlayState::Playing || !MayChangeElements(slide, group) ||
      !IsListed(group->element_list, element)) {
    return RefuseEdit();
  }
  // Held here because erasing the element drops its own reference. The erase has to come first, or
  // RemoveMediaIfUnplayed would find this very element still playing the item and keep it.
  const std::shared_ptr<SlideMedia> media = element->hMedia;
  group->element_list.erase(FindRecord(group->element_list, element));
  if (delete_media) RemoveMediaIfUnplayed(slide, *media);
  return kOk;
}

}  // namespace tavrel
