/*
 * Collects the layers of one instant, bottom first. GroupsOnScreen picks the groups that show at
 * that time, and FrameBuilder walks them in list order: an ordinary group adds its elements'
 * layers and perhaps one for itself, while groups that feed the same blend tree share one copy of
 * it. PictureOfElement supplies the pictures, which apiFilterProcessPreviewFrame turns into
 * layers. A negative result stops the walk and leaves in the frame what was added before it.
 * PreviewFirstFrame runs the same builder over the lower groups only.
 */
#include "engine/frame/frame_builder.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/record_list.h"
#include "engine/timeline/open_media.h"
#include "platform/log.h"

namespace tavrel {
namespace {

struct ShownGroup {
  SlideGroup* group = nullptr;
  int64_t group_time = 0;
};

// Keeps the order of the group list, which becomes the stacking order of the layers.
std::vector<ShownGroup> GroupsOnScreen(const SlideCtx& slide, int64_t time_us) {
  std::vector<ShownGroup> shown;
  for (const auto& group : slide.group_list) {
    if (const auto time = GroupTimeAt(*group, time_us)) shown.push_back({group.get(), *time});
  }
  return shown;
}

// Stops at the first element that passes. PreviewFirstFrame relies on this, as its test changes
// the item it accepts.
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

// The root of the tree that the group feeds; null for an ordinary group.
const BlendNode* TreeOf(const ShownGroup& shown) {
  const BlendNode* node = shown.group->blend_leaf;
  while (node && node->father) node = node->father;
  return node;
}

// A rectangle without a right or a bottom reaches to the frame's.
Rect UpToFrameEdges(Rect rect, Size frame) {
  // One missing edge replaces both: in a 1280x720 frame, {10, 20, 0, 300} becomes {10, 20, 1280,
  // 720}.
  if (rect.right != 0 && rect.bottom != 0) return rect;
  const Rect whole = WholeOf(frame);
  return {rect.left, rect.top, whole.right, whole.bottom};
}

// Every inner node of a frame's tree has both children: one that has lost a child gives way to the
// other, unless that is only a mask.
std::optional<BlendFrameNode> Joined(std::optional<BlendFrameNode> left,
                                     std::optional<BlendFrameNode> right) {
  if (!right) return left;
  if (!left) return right->blendType == BlendType::Mask ? std::nullopt : std::move(right);
  // The blend type is left at its default here; BlendTreeCreatePreviewListImp sets it from the
  // node.
  BlendFrameNode father;
  father.children.push_back(std::move(*left));
  father.children.push_back(std::move(*right));
  return father;
}

class FrameBuilder {
 public:
  FrameBuilder(SlideCtx& slide, int64_t time_us, FrameUse use)
      : slide_(slide), time_us_(time_us), use_(use) {}

  int Build(std::span<const ShownGroup> groups, FrameList& frame) {
    frame.pts = time_us_;
    frame.size = slide_.size;
    frame.layers.clear();
    for (auto shown = groups.begin(); shown != groups.end(); ++shown) {
      const BlendNode* tree = TreeOf(*shown);
      // A tree is drawn in the place of its topmost group.
      if (tree && std::ranges::find(shown + 1, groups.end(), tree, TreeOf) != groups.end())
        continue;
      const int result =
          tree ? BlendTreeCreatePreviewList(*tree, frame) : AppendGroup(*shown, frame);
      if (result < 0) return result;
    }
    return kOk;
  }

 private:
  enum class Elements { All, WithoutGroupVideo };

  // The linked pictures and the elements go in first. A group with an effect of its own then adds
  // a Group layer with its index, through which those of its layers that carry the same index are
  // shown.
  int AppendGroup(const ShownGroup& shown, FrameList& frame) {
    if (const int result = AppendLinkedImage(shown, frame); result < 0) return result;
    if (const int result = AppendElements(shown, Elements::All, frame); result < 0) return result;
    SlideGroup& group = *shown.group;
    if (!HasOwnEffect(group)) return kOk;
    const SourcePicture picture{
        .fmt = KernelPixFmt::Group, .group_id = group.index, .display_size = slide_.size};
    return AppendLayers(group.filter_ctx, time_us_ - group.timeline.start, picture, frame);
  }

  // The layers that the group's "Group_Video" elements show, when those are another group's.
  int AppendLinkedImage(const ShownGroup& shown, FrameList& frame) {
    const std::optional<int64_t> image_time = LinkedImageTime(*shown.group, slide_.fps);
    if (!image_time || !ShowsMedia(shown, IsGroupVideo)) return kOk;

    // A frame has one picture for each group id.
    SlideGroup& linked = *shown.group->image_group;
    const bool has_layers = std::ranges::any_of(frame.layers, [&](const FrameLayer& layer) {
      return layer.groupId == linked.index && layer.fmt != KernelPixFmt::Group;
    });
    // A linked group that is on screen adds its layers in its own turn, and one brought in earlier
    // is already there. Adding them again would put the same pictures twice into the one group
    // picture.
    if (has_layers || GroupTimeAt(linked, time_us_)) return kOk;
    return AppendElements({&linked, *image_time}, Elements::WithoutGroupVideo, frame);
  }

  int AppendElements(const ShownGroup& shown, Elements which, FrameList& frame) {
    for (const auto& element : shown.group->element_list) {
      if (!IsOnScreen(*element, shown.group_time)) continue;
      if (which == Elements::WithoutGroupVideo && IsGroupVideo(SourceOf(*element->hMedia)))
        continue;
      SourcePicture picture;
      int result =
          PictureOfElement(slide_, *shown.group, *element, shown.group_time, use_, picture);
      // A result of 0 adds no layer and the walk goes on; only a negative one ends it.
      if (result > 0) result = AppendLayers(element->filter_ctx, shown.group_time, picture, frame);
      if (result < 0) return result;
    }
    return kOk;
  }

  int AppendLayers(FilterCtx& filter, int64_t time_us, const SourcePicture& picture,
                   FrameList& frame) {
    return NoteFailedPicture(slide_, filter,
                             apiFilterProcessPreviewFrame(filter, time_us, picture, frame));
  }

  // Trees that follow one another in the stack share a layer.
  int BlendTreeCreatePreviewList(const BlendNode& root, FrameList& frame) {
    // A tree that is not in the context's list draws nothing, though its groups still lead to it.
    if (!IsListed(slide_.blend_tree_list, &root)) return kOk;
    std::optional<BlendFrameNode> copy;
    if (const int result = BlendTreeCreatePreviewListImp(&root, copy); result < 0) return result;
    if (!copy) return kOk;
    // The layer made here has no picture and only carries trees. An ordinary layer in between ends
    // the sharing, which keeps the stacking order.
    if (frame.layers.empty() || frame.layers.back().blend_trees.empty()) {
      frame.layers.push_back({.fmt = KernelPixFmt::Bgra});
    }
    frame.layers.back().blend_trees.push_back(std::move(*copy));
    return kOk;
  }

  // Leaves `copy` empty for a node that has nothing to show.
  int BlendTreeCreatePreviewListImp(const BlendNode* node, std::optional<BlendFrameNode>& copy) {
    if (!node || node->skipped || !node->timeline.Holds(time_us_)) return kOk;
    const int result = node->is_leaf ? CopyLeaf(*node, copy) : CopyChildren(*node, copy);
    // A child that has taken its father's place gets the father's blend type here, since it is now
    // combined with the father's sibling and no longer with its own.
    if (copy) copy->blendType = node->blendType;
    return result;
  }

  int CopyChildren(const BlendNode& father, std::optional<BlendFrameNode>& copy) {
    std::optional<BlendFrameNode> left;
    std::optional<BlendFrameNode> right;
    int result = BlendTreeCreatePreviewListImp(father.left.get(), left);
    // After a failure on the left the right side is not built. Whatever `copy` then holds is
    // dropped, because BlendTreeCreatePreviewList looks at the result first.
    if (result > 0) result = BlendTreeCreatePreviewListImp(father.right.get(), right);
    copy = Joined(std::move(left), std::move(right));
    return result;
  }

  int CopyLeaf(const BlendNode& leaf, std::optional<BlendFrameNode>& copy) {
    // AppendElements writes to a frame, so the leaf gets one of its own and the real frame's
    // layers stay untouched.
    FrameList scratch{.pts = time_us_, .size = slide_.size};
    if (!leaf.hConGroup) {
      scratch.layers.push_back({.fmt = KernelPixFmt::Composite,
                                .clip = UpToFrameEdges(leaf.clip, slide_.size),
                                .show = leaf.show});
    } else if (const std::optional<int64_t> group_time = GroupTimeAt(*leaf.hConGroup, time_us_)) {
      const int result = AppendElements({leaf.hConGroup, *group_time}, Elements::All, scratch);
      if (result < 0) return result;
    }
    if (scratch.layers.empty()) return kOk;

    // A leaf holds a single layer, so only the lowest one is taken. A group that is off screen has
    // added none and leaves the leaf empty.
    FrameLayer& layer = scratch.layers.front();
    // A leaf with a show of {0, 0, 0, 0} covers the whole frame, whatever rectangle the layer had.
    if (leaf.show.right == 0 || leaf.show.bottom == 0) {
      layer.show = UpToFrameEdges(leaf.show, slide_.size);
    }
    copy = BlendFrameNode{.layer = std::move(layer)};
    return kOk;
  }

  SlideCtx& slide_;
  const int64_t time_us_;
  const FrameUse use_;
};

void LogLayers(const FrameList& frame) {
  for (int index = 0; const FrameLayer& layer : frame.layers) {
    const Rect& show = layer.show;
    LogDebug("Frame:%d groupId:%d fmt:%d show: %.3f:%.3f:%.3f:%.3f transparency:%d\n", index++,
             layer.groupId, static_cast<int>(layer.fmt), show.left, show.top, show.right,
             show.bottom, layer.transparency);
  }
}

}  // namespace

int PreviewProcessGroupList(SlideCtx& slide, int64_t time_us, FrameUse use, FrameList& frame) {
  LogDebug("PreviewProcessGroupList IN dispatching_time:%ld\n", time_us);
  const int result = FrameBuilder(slide, time_us, use).Build(GroupsOnScreen(slide, time_us), frame);
  LogLayers(frame);
  return result;
}

int PreviewFirstFrame(SlideCtx& slide, int64_t time_us, FrameList& frame) {
  const std::vector<ShownGroup> groups = GroupsOnScreen(slide, time_us);
  // The item is marked as shown as soon as it is found, even if no frame comes of it below. The
  // search ends there, so a later item keeps its turn for another call.
  const auto hurried = std::ranges::find_if(groups, [](const ShownGroup& shown) {
    return ShowsMedia(shown, [](SlideMedia& media) {
      return media.show_first_frame && !std::exchange(media.first_frame_shown, true);
    });
  });
  if (hurried == groups.end()) return 0;
  // Only groups above the hurried one count as waiting. With the hurried group at 1 and the first
  // unopened item in group 3, the frame is built from groups 0 to 2. If nothing waits, the full
  // frame needs no forerunner.
  const auto waiting = std::find_if(hurried + 1, groups.end(), [](const ShownGroup& shown) {
    return ShowsMedia(shown, IsStillToOpen);
  });
  if (waiting == groups.end()) return 0;
  return FrameBuilder(slide, time_us, FrameUse::Preview).Build({groups.begin(), waiting}, frame);
}

// A plain pan and zoom does not count, unless a mask or a grey picture comes with it.
bool HasOwnEffect(const SlideGroup& group) {
  return std::ranges::any_of(group.filter_ctx.entries, [](const FilterEntry& entry) {
    const EffectParams& params = entry.params;
    return params.motion != EffectMotionId::PanZoom || params.mask || params.gray_picture;
  });
}

}  // namespace tavrel
