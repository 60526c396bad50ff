#pragma once

#include <memory>
#include <vector>

#include "engine/effect/filter_ctx.h"
#include "engine/timeline/slide_media.h"

namespace tavrel {

struct BlendNode;

/// Places one media item for a part of its group's time.
struct GroupElement {
  std::shared_ptr<SlideMedia> hMedia;
  TimeRange timeline;  ///< From the group's start.
  /// Where in the item's cut the element begins to play, in the file's own time scale. Elements
  /// that play one item one after another, as an entry animation and the rest do, say so here.
  int64_t media_time_start = 0;
  bool skipped = false;
  FilterCtx filter_ctx;
};

enum class GroupImageMode { None = 0, Start = 1, End = 2 };

/// A stretch of the timeline. Groups are drawn in the order of the context's list.
struct SlideGroup {
  int index = 0;  ///< The `groupId` of its layers; never used again.
  TimeRange timeline;
  bool skipped = false;
  bool repeat = false;  ///< Its elements start again when the last has ended.
  FilterCtx filter_ctx;

  /// The group whose first or last picture this one's "Group_Video" elements show. That picture is
  /// made without the linked group's own "Group_Video" elements. Several groups may link to one.
  SlideGroup* image_group = nullptr;
  GroupImageMode image_mode = GroupImageMode::None;

  /// By level, bottom first.
  std::vector<std::unique_ptr<GroupElement>> element_list;

  BlendNode* blend_leaf = nullptr;  ///< The leaf that it feeds, in place of being drawn.
  bool holds_caches = false;        ///< Its effects may hold pictures: it has been on screen.
};

// A group or an element that is not on its list is a bad argument. So is every removal and level
// change while the preview plays, and adding, replacing or deleting the element of a blend leaf.

/// On top of all groups; right above `after`; right below `before`. A null neighbour means on top.
Created<SlideGroup> apiCreateSlideGroup(SlideCtx& slide, TimeRange timeline,
                                        const EffectParams& params = {});
Created<SlideGroup> apiCreateSlideGroup2(SlideCtx& slide, SlideGroup* after, TimeRange timeline,
                                         const EffectParams& params = {});
Created<SlideGroup> apiCreateSlideBeforeGroup(SlideCtx& slide, SlideGroup* before,
                                              TimeRange timeline, const EffectParams& params = {});

int apiSetSlideGroupStatus(SlideCtx& slide, SlideGroup* group, bool skipped);
int apiSetSlideGroupRepeat(SlideCtx& slide, SlideGroup* group, bool repeat);
int apiSetSlideGroupImageLink(SlideCtx& slide, SlideGroup* group, SlideGroup* linked,
                              GroupImageMode mode);
int apiUpdateSlideGroupTimeline(SlideCtx& slide, SlideGroup* group, TimeRange timeline);

/// Puts the group right above `after`; at the bottom when that is null.
int apiMoveSlideGroup(SlideCtx& slide, SlideGroup* group, SlideGroup* after);

/// Removes the group, and the media items that only its elements played.
int apiClearSlideGroup(SlideCtx& slide, SlideGroup* group);

struct ElementTiming {
  TimeRange timeline;
  int64_t media_time_start = 0;
};

/// Adds an element on top of the group's others.
Created<GroupElement> apiAddSlideGroupElement(SlideCtx& slide, SlideGroup* group, SlideMedia* media,
                                              ElementTiming timing, const EffectParams& params);

int apiUpdateElementMedia(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                          SlideMedia* media, ElementTiming timing);
int apiUpdateElementMoveParam(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                              const EffectParams& params);

/// Moves the element to the bottom of its group.
int apiUpdateElementLevel(SlideCtx& slide, SlideGroup* group, GroupElement* element);

int apiSetElementStatus(SlideCtx& slide, SlideGroup* group, GroupElement* element, bool skipped);

/// With `delete_media` its item goes too, unless something else still plays it.
int apiDeleteGroupElement(SlideCtx& slide, SlideGroup* group, GroupElement* element,
                          bool delete_media);

}  // namespace tavrel
