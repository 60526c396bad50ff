/*
 * Builds binary trees of blend nodes and keeps them in step with the groups of the timeline. A
 * leaf that plays an item has a group of its own, and the two point at each other; a leaf for the
 * main picture has none. Nodes start in loose_nodes, are joined in pairs under a father, and the
 * finished root moves to blend_tree_list. Retiming and deleting walk the whole tree and carry the
 * change over to the groups.
 */
#include "engine/timeline/blend_tree.h"

#include "engine/timeline/editing.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

// Visits a node before its children, left before right. The visit must not free the node, whose
// children are read afterwards.
template <typename Visit>
void ForEachNode(BlendNode& node, const Visit& visit) {
  visit(node);
  if (node.left) ForEachNode(*node.left, visit);
  if (node.right) ForEachNode(*node.right, visit);
}

// Whether `node`, which may be stale, is one of the context's.
bool HasNode(const SlideCtx& slide, const BlendNode* node) {
  // Only addresses are compared, so a stale or null `node` is never read. Children are found too,
  // whereas IsListed sees just the roots.
  bool found = false;
  for (const auto* list : {&slide.blend_tree_list, &slide.loose_nodes}) {
    for (const auto& root : *list) {
      ForEachNode(*root, [&](const BlendNode& other) { found = found || &other == node; });
    }
  }
  return found;
}

template <typename Change>
int ChangeNode(SlideCtx& slide, const BlendNode* node, const Change& change) {
  const std::lock_guard lock(slide.frame_mutex);
  if (!HasNode(slide, node)) return RefuseEdit();
  change();
  return kOk;
}

BlendNode& AddLooseNode(SlideCtx& slide) {
  // The node lives on the heap, so the reference holds when the list grows or the node moves to
  // another owner.
  return *slide.loose_nodes.emplace_back(std::make_unique<BlendNode>());
}

void SetRects(BlendNode& leaf, const EffectParams& params) {
  leaf.show = params.show_start;
  leaf.clip = params.rt_clip_start;
}

BlendNode& AddLeaf(SlideCtx& slide, BlendType blend_type, const LeafPlacement& placement) {
  BlendNode& leaf = AddLooseNode(slide);
  leaf.is_leaf = true;
  leaf.blendType = blend_type;
  leaf.timeline = placement.timeline;
  SetRects(leaf, placement.params);
  return leaf;
}

Created<BlendNode> AddMediaLeaf(SlideCtx& slide, SlideMedia* media, bool owns_media,
                                BlendType blend_type, const LeafPlacement& placement) {
  auto element = std::make_unique<GroupElement>();
  element->timeline = FromItsStart(placement.timeline);
  // Made before the timeline is touched, so that a failure here leaves nothing to undo.
  const int result = MakeFilterCtx(slide, placement.params, element->timeline, element->filter_ctx);
  if (result < 0) return result;

  return EditTimelineLength(slide, [&]() -> Created<BlendNode> {
    // The plain pointer is exchanged for the list's shared one, so the element keeps the item
    // alive. An unlisted item is refused before any group is inserted.
    const auto item = FindRecord(slide.media_list, media);
    if (item == slide.media_list.end()) return Fail(ErrorKind::BadArgument);
    element->hMedia = *item;

    // When node_before_group is null or no longer listed, the place is the end of the list.
    const auto place = FindRecord(slide.group_list, slide.node_before_group);
    SlideGroup& group = InsertGroup(slide, place, placement.timeline, {});
    group.element_list.push_back(std::move(element));

    BlendNode& leaf = AddLeaf(slide, blend_type, placement);
    leaf.media = media;
    leaf.owns_media = owns_media;
    leaf.hConGroup = &group;
    group.blend_leaf = &leaf;
    return &leaf;
  });
}

// The item of another leaf that shows the same pictures at the same instants, or null. Leaves that
// are out of step would have one decoder seek to and fro for every frame.
SlideMedia* FindItemToShare(SlideCtx& slide, const std::string& path, TimeRange timeline) {
  const std::lock_guard lock(slide.frame_mutex);
  if (!slide.share_node_media) return nullptr;
  for (const auto& group : slide.group_list) {
    const BlendNode* leaf = group->blend_leaf;
    // Only the starts have to agree: leaves over 0-5 s and 0-8 s can share, while one that starts
    // at 1 s cannot. Leaves that do not own their item are passed over.
    if (leaf && leaf->owns_media && leaf->timeline.start == timeline.start &&
        PathsMatch(leaf->media->path, path)) {
      return leaf->media;
    }
  }
  return nullptr;
}

// Fathers and main-picture leaves have no group, so only their own range changes. For the others,
// the group, its element and the element's filter each hold a range, and all must change together.
void Retime(BlendNode& node, TimeRange timeline) {
  node.timeline = timeline;
  if (!node.hConGroup) return;
  SetGroupTimeline(*node.hConGroup, timeline);
  GroupElement& element = *node.hConGroup->element_list.front();
  element.timeline = FromItsStart(timeline);
  apiFilterSetTimeRange(element.filter_ctx, element.timeline);
}

void BlendTreeDestroyBlendNode(SlideCtx& slide, BlendNode& root) {
  // Holds the whole tree until the function returns, so the walk can go on while groups are
  // removed.
  const std::unique_ptr<BlendNode> tree = UnlinkNode(slide, root);
  // These shared pointers keep the items alive after their groups are gone, even when one is
  // listed twice. Items are dealt with only after the walk, because another leaf of the same tree
  // may still play them.
  std::vector<std::shared_ptr<SlideMedia>> items;
  ForEachNode(*tree, [&](const BlendNode& node) {
    if (!node.hConGroup) return;
    if (node.owns_media) {
      const std::shared_ptr<SlideMedia>& item = node.hConGroup->element_list.front()->hMedia;
      // A source outlives its own leaf for as long as another leaf plays an alias of it.
      items.push_back(item);
      if (item->alias_source) items.push_back(item->alias_source);
    }
    // Cleared first, as the node it points to is about to be freed.
    node.hConGroup->blend_leaf = nullptr;
    RemoveGroup(slide, *node.hConGroup);
  });
  for (const auto& item : items) RemoveMediaIfUnplayed(slide, *item);
}

}  // namespace

Created<BlendNode> apiAddLeftNode(SlideCtx& slide, const std::string& path, BlendType blend_type,
                                  const LeafPlacement& placement) {
  LogDebug("apiAddLeftNode %ld-%ld path:%s blend_type:%d\n", placement.timeline.start,
           placement.timeline.end, path.c_str(), static_cast<int>(blend_type));
  // This leaf gets neither an item nor a group, so the timeline's length stays as it is.
  if (path == kMainPictureName) {
    const std::lock_guard lock(slide.frame_mutex);
    return &AddLeaf(slide, blend_type, placement);
  }
  SlideMedia* shared = FindItemToShare(slide, path, placement.timeline);
  const Created<SlideMedia> media =
      shared ? apiDumpMediaSource(slide, shared) : apiAddMediaSource(slide, path);
  if (!media) return media.result;
  apiSetMediaRepeat(slide, media.record);

  const Created<BlendNode> leaf = AddMediaLeaf(slide, media.record, true, blend_type, placement);
  // The item was added for this leaf alone and would otherwise stay behind with nothing to play
  // it.
  if (!leaf) apiClearMedia(slide, media.record);
  return leaf;
}

// The item stays the caller's: the leaf does not own it, so deleting the leaf does not remove it.
Created<BlendNode> apiAddLeftNode3(SlideCtx& slide, SlideMedia* media,
                                   const LeafPlacement& placement) {
  return AddMediaLeaf(slide, media, false, BlendType::Replace, placement);
}

Created<BlendNode> apiCreateFatherNode(SlideCtx& slide, BlendNode* left, BlendNode* right) {
  const std::lock_guard lock(slide.frame_mutex);
  // Both must be loose roots, so a node that has a father or stands in a finished tree is refused.
  // One node given twice is refused because it cannot have two owners.
  if (left == right || !IsListed(slide.loose_nodes, left) || !IsListed(slide.loose_nodes, right)) {
    return Fail(ErrorKind::BadArgument);
  }
  BlendNode& father = AddLooseNode(slide);
  // Only the ownership moves, so `left` and `right` still point at the same nodes and can be
  // linked below.
  father.left = UnlinkNode(slide, *left);
  father.right = UnlinkNode(slide, *right);
  left->father = right->father = &father;
  LogDebug("apiCreateFatherNode left:%p right:%p father:%p\n", static_cast<void*>(left),
           static_cast<void*>(right), static_cast<void*>(&father));
  return &father;
}

int apiAddBlendTree(SlideCtx& slide, BlendNode* root) {
  const std::lock_guard lock(slide.frame_mutex);
  // A root that has been added is no longer loose, so adding it again is refused.
  if (!IsListed(slide.loose_nodes, root)) return RefuseEdit();
  slide.blend_tree_list.push_back(UnlinkNode(slide, *root));
  return kOk;
}

// Decides where the groups of later media leaves go; those already in place do not move. Null is
// accepted and clears the choice.
int apiSetNodeBeforeGroup(SlideCtx& slide, SlideGroup* group) {
  const std::lock_guard lock(slide.frame_mutex);
  if (group && !IsListed(slide.group_list, group)) return RefuseEdit();
  slide.node_before_group = group;
  return kOk;
}

int apiSlideGroupRepeatPlay(SlideCtx& slide, BlendNode* node) {
  return ChangeNode(slide, node, [&] {
    // A node without a group is left as it is, and the call still returns kOk.
    if (node->hConGroup) node->hConGroup->repeat = true;
  });
}

int apiSetNodeStatus(SlideCtx& slide, BlendNode* node, bool skipped) {
  // Marks this node alone; its children keep their own flags.
  return ChangeNode(slide, node, [&] { node->skipped = skipped; });
}

int apiSetNodeParams(SlideCtx& slide, BlendNode* leaf, const EffectParams& params) {
  FilterCtx filter;
  // Made with an open range before the lock is taken, so a failure changes nothing. The element's
  // range is filled in under the lock, where no retiming can alter it meanwhile.
  if (const int result = MakeFilterCtx(slide, params, {}, filter); result < 0) return result;
  return ChangeNode(slide, leaf, [&] {
    SetRects(*leaf, params);
    if (!leaf->hConGroup) return;
    GroupElement& element = *leaf->hConGroup->element_list.front();
    apiFilterSetTimeRange(filter, element.timeline);
    element.filter_ctx = std::move(filter);
  });
}

int BlendTreeUpdateTimeline(SlideCtx& slide, BlendNode* root, TimeRange timeline) {
  const int result = ChangeNode(
      slide, root, [&] { ForEachNode(*root, [&](BlendNode& node) { Retime(node, timeline); }); });
  // Comes after ChangeNode has released frame_mutex, which UpdateTotalTime locks itself and one
  // thread cannot hold twice. If a lone tree grows from 5 s to 8 s beside sound that ends at 6 s,
  // the total goes from 6 s to 8 s and the clock type from Audio to Video.
  UpdateTotalTime(slide);
  return result;
}

int apiDeleteNode(SlideCtx& slide, BlendNode* root) {
  LogDebug("apiDeleteNode root:%p\n", static_cast<void*>(root));
  return EditTimelineLength(slide, [&] {
    if (root) {
      // A node with a father is refused, which would otherwise be left with one child.
      if (!HasNode(slide, root) || root->father) return RefuseEdit();
      BlendTreeDestroyBlendNode(slide, *root);
      return kOk;
    }
    // A null root clears everything, finished trees first. Each pass unlinks the last root from
    // its list, which is what ends the loop.
    for (auto* list : {&slide.blend_tree_list, &slide.loose_nodes}) {
      while (!list->empty()) BlendTreeDestroyBlendNode(slide, *list->back());
    }
    return kOk;
  });
}

}  // namespace tavrel
