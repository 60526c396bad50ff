#pragma once

#include <memory>
#include <mutex>

#include "engine/record_list.h"
#include "engine/slide_ctx.h"

// What the edits of items, groups and blend trees share. The caller holds the context's
// frame_mutex, except where one says otherwise.

namespace tavrel {

/// Runs an edit that may change the timeline's length. It takes frame_mutex itself.
template <typename Edit>
auto EditTimelineLength(SlideCtx& slide, const Edit& edit) {
  std::unique_lock lock(slide.frame_mutex);
  const auto result = edit();
  lock.unlock();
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
