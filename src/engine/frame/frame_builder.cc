#include "engine/frame/frame_builder.h"

#include <algorithm>
#include <utility>

#include "engine/frame/timing.h"
#include "engine/timeline/editing.h"
#include "engine/timeline/open_media.h"

namespace tavrel {
namespace {

struct ShownGroup {
  SlideGroup* group = nullptr;
  int64_t group_time = 0;
};

std::vector<ShownGroup> GroupsOnScreen(const SlideCtx& slide, int64_t time_us) {
  std::vector<ShownGroup> shown;
  for (const auto& group : slide.group_list) {
    if (const auto time = GroupTimeAt(*group, time_us)) shown.push_back({group.get(), *time});
  }
  return shown;
}

template <typename Test>
bool ShowsMedia(const ShownGroup& shown, Test&& test) {
  return std::ranges::any_of(shown.group->element_list, [&](const auto& element) {
    return IsOnScreen(*element, shown.group_time) && test(SourceOf(*element->hMedia));
  });
}

bool IsGroupVideo(const SlideMedia& media) { return media.media_type == MediaType::GroupVideo; }

bool IsStillToOpen(const SlideMedia& media) {
  return IsDecodable(media) && !(media.decoded && media.decoded->HasPicture());
}

/// A first picture that is to be shown at once does not wait for the groups above it to open.
void HurryFirstFrame(std::vector<ShownGroup>& groups) {
  const auto hurried = std::ranges::find_if(groups, [](const ShownGroup& shown) {
    return ShowsMedia(shown, [](SlideMedia& media) {
      return media.show_first_frame && !std::exchange(media.first_frame_shown, true);
    });
  });
  if (hurried == groups.end()) return;
  const auto waiting = [](const ShownGroup& shown) { return ShowsMedia(shown, IsStillToOpen); };
  groups.erase(std::find_if(hurried + 1, groups.end(), waiting), groups.end());
}

enum class Elements { All, WithoutGroupVideo };

int AppendLayers(SlideCtx& slide, FilterCtx& filter, int64_t time_us, const SourcePicture& picture,
                 FrameList& frame) {
  const int result = apiFilterProcessPreviewFrame(filter, time_us, picture, frame);
  if (result < 0 && !filter.failed_path.empty()) SetFailedMediaPath(slide, filter.failed_path);
  return result;
}

int AppendElements(SlideCtx& slide, const ShownGroup& shown, Elements which, FrameList& frame) {
  for (const auto& element : shown.group->element_list) {
    if (!IsOnScreen(*element, shown.group_time)) continue;
    if (which == Elements::WithoutGroupVideo && IsGroupVideo(SourceOf(*element->hMedia))) continue;
    SourcePicture picture;
    int result = PictureOfElement(slide, *shown.group, *element, shown.group_time, picture);
    if (result < 0) return result;
    result = AppendLayers(slide, element->filter_ctx, shown.group_time, picture, frame);
    if (result < 0) return result;
  }
  return kOk;
}

/// The layers that the group's "Group_Video" elements show, when those are another group's.
int AppendLinkedImage(SlideCtx& slide, const ShownGroup& shown, FrameList& frame) {
  const std::optional<int64_t> image_time = LinkedImageTime(*shown.group);
  if (!image_time || !ShowsMedia(shown, IsGroupVideo)) return kOk;

  // A frame has one picture for each group id.
  SlideGroup& linked = *shown.group->image_group;
  const bool has_layers = std::ranges::any_of(frame.layers, [&](const FrameLayer& layer) {
    return layer.groupId == linked.index && layer.fmt != KernelPixFmt::Group;
  });
  if (has_layers || GroupTimeAt(linked, frame.pts)) return kOk;
  return AppendElements(slide, {&linked, *image_time}, Elements::WithoutGroupVideo, frame);
}

int AppendGroup(SlideCtx& slide, const ShownGroup& shown, FrameList& frame) {
  if (const int result = AppendLinkedImage(slide, shown, frame); result < 0) return result;
  if (const int result = AppendElements(slide, shown, Elements::All, frame); result < 0) {
    return result;
  }
  SlideGroup& group = *shown.group;
  if (!HasOwnEffect(group)) return kOk;
  const SourcePicture picture{
      .fmt = KernelPixFmt::Group, .group_id = group.index, .display_size = slide.size};
  return AppendLayers(slide, group.filter_ctx, frame.pts - group.timeline.start, picture, frame);
}

/// A rectangle without a right or a bottom reaches to the frame's.
Rect UpToFrameEdges(Rect rect, Size frame) {
  if (rect.right != 0 && rect.bottom != 0) return rect;
  const Rect whole = WholeOf(frame);
  return {rect.left, rect.top, whole.right, whole.bottom};
}

int CopyLeaf(SlideCtx& slide, const BlendNode& leaf, int64_t time_us,
             std::optional<BlendFrameNode>& copy) {
  FrameList scratch{.pts = time_us, .size = slide.size};
  if (!leaf.hConGroup) {
    scratch.layers.push_back({.fmt = KernelPixFmt::Composite,
                              .clip = UpToFrameEdges(leaf.clip, slide.size),
                              .show = leaf.show});
  } else if (const std::optional<int64_t> group_time = GroupTimeAt(*leaf.hConGroup, time_us)) {
    const int result = AppendElements(slide, {leaf.hConGroup, *group_time}, Elements::All, scratch);
    if (result < 0) return result;
  }
  if (scratch.layers.empty()) return kOk;

  FrameLayer& layer = scratch.layers.front();
  if (leaf.show.right == 0 || leaf.show.bottom == 0) {
    layer.show = UpToFrameEdges(leaf.show, slide.size);
  }
  copy = BlendFrameNode{.layer = std::move(layer)};
  return kOk;
}

/// Leaves `copy` empty for a node that has nothing to show. Every inner node of a copy has both
/// children: one that has lost a child gives way to the other, unless that is only a mask.
int CopyNode(SlideCtx& slide, const BlendNode* node, int64_t time_us,
             std::optional<BlendFrameNode>& copy) {
  if (!node || node->skipped || !node->timeline.Holds(time_us)) return kOk;
  if (node->is_leaf) {
    if (const int result = CopyLeaf(slide, *node, time_us, copy); result < 0) return result;
  } else {
    std::optional<BlendFrameNode> left;
    std::optional<BlendFrameNode> right;
    int result = CopyNode(slide, node->left.get(), time_us, left);
    if (result > 0) result = CopyNode(slide, node->right.get(), time_us, right);
    if (result < 0) return result;

    if (left && right) {
      copy.emplace().children.push_back(std::move(*left));
      copy->children.push_back(std::move(*right));
    } else if (left) {
      copy = std::move(left);
    } else if (right && right->blendType != BlendType::Mask) {
      copy = std::move(right);
    }
  }
  if (copy) copy->blendType = node->blendType;
  return kOk;
}

/// The root of the tree that the group feeds; null for an ordinary group.
const BlendNode* TreeOf(const ShownGroup& shown) {
  const BlendNode* node = shown.group->blend_leaf;
  while (node && node->father) node = node->father;
  return node;
}

/// Trees that follow one another in the stack share a layer.
int AppendTree(SlideCtx& slide, const BlendNode& root, FrameList& frame) {
  if (!IsListed(slide.blend_tree_list, &root)) return kOk;
  std::optional<BlendFrameNode> copy;
  if (const int result = CopyNode(slide, &root, frame.pts, copy); result < 0) return result;
  if (!copy) return kOk;
  if (frame.layers.empty() || frame.layers.back().blend_trees.empty()) {
    frame.layers.push_back({.fmt = KernelPixFmt::Bgra});
  }
  frame.layers.back().blend_trees.push_back(std::move(*copy));
  return kOk;
}

}  // namespace

bool HasOwnEffect(const SlideGroup& group) {
  return std::ranges::any_of(group.filter_ctx.entries, [](const FilterEntry& entry) {
    const EffectParams& params = entry.params;
    return params.motion != EffectMotionId::PanZoom || params.mask || params.gray_picture;
  });
}

int PreviewProcessGroupList(SlideCtx& slide, int64_t time_us, FrameList& frame) {
  frame.pts = time_us;
  frame.size = slide.size;
  frame.layers.clear();

  std::vector<ShownGroup> groups = GroupsOnScreen(slide, time_us);
  if (slide.play_state == PlayState::Playing) HurryFirstFrame(groups);
  for (auto shown = groups.begin(); shown != groups.end(); ++shown) {
    const BlendNode* tree = TreeOf(*shown);
    // A tree is drawn in the place of its topmost group.
    if (tree && std::ranges::find(shown + 1, groups.end(), tree, TreeOf) != groups.end()) continue;
    const int result = tree ? AppendTree(slide, *tree, frame) : AppendGroup(slide, *shown, frame);
    if (result < 0) return result;
  }
  return kOk;
}

}  // namespace tavrel
