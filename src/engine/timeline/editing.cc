/*
 * Adds and removes groups, items and blend nodes while keeping the links between them in step. The
 * lists own their records through smart pointers and the links are plain pointers, so RemoveGroup
 * clears those that lead to a group before erasing it, and has UnlinkNode take out the leaf that
 * the group feeds.
 */
#include "engine/timeline/editing.h"

#include <utility>

#include "engine/timeline/open_media.h"
#include "platform/log.h"

namespace tavrel {
namespace {

bool IsPlayed(const SlideCtx& slide, const SlideMedia& media) {
  return std::ranges::any_of(slide.group_list, [&](const auto& group) {
    return std::ranges::any_of(group->element_list, [&](const auto& element) {
      return IsOrAliases(*element->hMedia, media);
    });
  });
}

}  // namespace

int MakeFilterCtx(SlideCtx& slide, const EffectParams& params, TimeRange window,
                  FilterCtx& filter) {
  // Set first, as adding the entry may already read a file.
  filter.pCBLoadImage = slide.pCBLoadImage;
  const int result = apiFilterAddFilter(filter, params, window);
  if (result < 0 && params.gray_picture) SetFailedMediaPath(slide, params.gray_picture->path);
  return result;
}

SlideGroup& InsertGroup(SlideCtx& slide, std::vector<std::unique_ptr<SlideGroup>>::iterator place,
                        TimeRange timeline, FilterCtx filter) {
  auto group = std::make_unique<SlideGroup>();
  group->index = slide.next_group_index++;
  group->timeline = timeline;
  group->filter_ctx = std::move(filter);
  LogDebug("apiCreateSlideGroup Out! index:%d handle:%p \n", group->index,
           static_cast<void*>(group.get()));
  return **slide.group_list.insert(place, std::move(group));
}

void SetGroupTimeline(SlideGroup& group, TimeRange timeline) {
  group.timeline = timeline;
  // The effects run on the group's own clock: a timeline from 2000000 to 5000000 gives them 0 to
  // 3000000.
  apiFilterSetTimeRange(group.filter_ctx, FromItsStart(timeline));
}

void RemoveGroup(SlideCtx& slide, SlideGroup& group) {
  for (const auto& other : slide.group_list) {
    if (other->image_group != &group) continue;
    other->image_group = nullptr;
    other->image_mode = GroupImageMode::None;
  }
  if (slide.node_before_group == &group) slide.node_before_group = nullptr;
  // The returned owner is dropped at once, which deletes the leaf and leaves its father's slot
  // null.
  if (group.blend_leaf) UnlinkNode(slide, *group.blend_leaf);
  slide.group_list.erase(FindRecord(slide.group_list, &group));
}

void RemoveMediaIfUnplayed(SlideCtx& slide, const SlideMedia& media) {
  const auto place = FindRecord(slide.media_list, &media);
  if (place == slide.media_list.end() || IsPlayed(slide, media)) return;
  // media refers to this item, which has to stay alive while erase_if still compares against it.
  const std::shared_ptr<SlideMedia> removed = *place;
  SlideCloseMedia(slide, *removed);
  std::erase_if(slide.media_list, [&](const auto& item) { return IsOrAliases(*item, media); });
}

std::unique_ptr<BlendNode> UnlinkNode(SlideCtx& slide, BlendNode& node) {
  if (BlendNode* father = std::exchange(node.father, nullptr)) {
    return std::move(father->left.get() == &node ? father->left : father->right);
  }
  // A node without a father must be on one of these two lists, since its place is used as found.
  auto& list = IsListed(slide.loose_nodes, &node) ? slide.loose_nodes : slide.blend_tree_list;
  const auto place = FindRecord(list, &node);
  std::unique_ptr<BlendNode> owner = std::move(*place);
  list.erase(place);
  return owner;
}

}  // namespace tavrel
