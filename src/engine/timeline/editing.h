#pragma once

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/slide_ctx.h"

// What the edits of items, groups and blend trees share. The caller holds the context's
// frame_mutex, but for the two that take it.

namespace tavrel {

/// Where a list of owners holds `record`. The pointer is only compared, so it may be stale.
template <typename List, typename Record>
auto FindRecord(List& list, const Record* record) {
  return std::ranges::find_if(list, [&](const auto& owner) { return owner.get() == record; });
}

template <typename List, typename Record>
bool IsListed(const List& list, const Record* record) {
  return FindRecord(list, record) != list.end();
}

/// Runs `edit` under frame_mutex.
template <typename Edit>
auto EditTimeline(SlideCtx& slide, Edit&& edit) {
  const std::lock_guard lock(slide.frame_mutex);
  return edit();
}

/// The same for an edit that may change the timeline's length.
template <typename Edit>
auto EditTimelineLength(SlideCtx& slide, Edit&& edit) {
  const auto result = EditTimeline(slide, edit);
  UpdateTotalTime(slide);
  return result;
}

/// The range on its own clock.
constexpr TimeRange FromItsStart(TimeRange range) {
  return {0, range.IsOpen() ? 0 : range.Length()};
}

/// An effect context of one entry. It may read a file, so it is made before the lock is taken.
int MakeFilterCtx(SlideCtx& slide, const EffectParams& params, TimeRange window, FilterCtx& filter);

/// Puts a new group on the list, below `place`.
SlideGroup& InsertGroup(SlideCtx& slide, std::vector<std::unique_ptr<SlideGroup>>::iterator place,
                        TimeRange timeline, FilterCtx filter);

void SetGroupTimeline(SlideGroup& group, TimeRange timeline);

/// Removes the group, every link to it and the blend leaf that it feeds. Its items stay.
void RemoveGroup(SlideCtx& slide, SlideGroup& group);

/// Removes the item with its aliases, unless an element plays one of them.
void RemoveMediaIfUnplayed(SlideCtx& slide, const SlideMedia& media);

/// Takes a node out of its tree or its list.
std::unique_ptr<BlendNode> UnlinkNode(SlideCtx& slide, BlendNode& node);

}  // namespace tavrel
