/*
 * Builds blend trees of two leaves under a root and checks the layers that FrameAt gives for them.
 * Join and AddOverlay make the trees, and RightNumbers reads which picture the right leaf of each
 * tree shows, so a wrong position in the video or a wrong order shows up as a wrong number. The
 * tests then move, hide and delete trees, and follow what happens to the items, groups and
 * decoders their leaves brought along.
 */
#include "../timeline_support.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

constexpr TimeRange kWindow{kSecond, 4 * kSecond};

// The context keeps the nodes; these pointers are handles. Once the root is deleted, a call with
// one of its leaves fails with BadArgument.
struct Tree {
  BlendNode* left = nullptr;
  BlendNode* right = nullptr;
  BlendNode* root = nullptr;
};

Tree Join(SlideCtx& slide, BlendNode* left, BlendNode* right) {
  const Tree tree{left, right, Made(apiCreateFatherNode(slide, left, right))};
  // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a function
  // that returns a Tree.
  EXPECT_EQ(apiAddBlendTree(slide, tree.root), kOk);
  return tree;
}

/// A video screened over all that lies below.
Tree AddOverlay(SlideCtx& slide, const std::string& path, TimeRange timeline = kWindow) {
  // The left leaf stands for the composite of the layers below, which the right leaf is then
  // blended onto.
  BlendNode* left = Made(apiAddLeftNode(slide, kMainPictureName, BlendType::Replace, {timeline}));
  return Join(slide, left, Made(apiAddLeftNode(slide, path, BlendType::Screen, {timeline})));
}

/// The number on the right leaf of each tree of a layer.
std::vector<int> RightNumbers(const FrameLayer& layer) {
  std::vector<int> numbers;
  for (const BlendFrameNode& tree : layer.blend_trees) {
    // A tree that has lost a leaf may have no second child; at() then throws instead of reading
    // past the end.
    numbers.push_back(NumberOn(tree.children.at(1).layer));
  }
  return numbers;
}

TEST(BlendTree, AnOverlayShowsItsRepeatingVideoOverTheComposite) {
  const auto slide = MakeGpuSlide();
  AddClip(*slide, NumberedVideo(), {0, 5 * kSecond});
  const Tree tree = AddOverlay(*slide, NumberedVideo());
  // The window is half open: one microsecond before 1 s and at exactly 4 s only the clip shows.
  EXPECT_EQ(FrameAt(*slide, kWindow.start - 1).layers.size(), 1u);
  EXPECT_EQ(FrameAt(*slide, kWindow.end).layers.size(), 1u);

  // The video has 50 frames, 2 s at 25 a second, and starts over within the longer window: 53 - 50
  // gives number 3.
  const FrameList frame = FrameAt(*slide, kWindow.start + 53 * kFrame);
  ASSERT_EQ(frame.layers.size(), 2u);
  ASSERT_EQ(RightNumbers(frame.layers[1]), std::vector{3});
  const std::vector<BlendFrameNode>& leaves = frame.layers[1].blend_trees[0].children;
  EXPECT_EQ(leaves[0].layer.fmt, KernelPixFmt::Composite);
  EXPECT_EQ(leaves[0].layer.show, WholeOf(kFrameSize));
  EXPECT_EQ(leaves[1].blendType, BlendType::Screen);

  const Rect place{10, 20, 30, 40};
  ASSERT_EQ(apiSetNodeParams(*slide, tree.right, {.show_start = place}), kOk);
  // The new end of 9 s also lengthens the timeline. At 8 s and 5 frames the leaf is 6 s and 5
  // frames in, which is frame 155, and 155 - 3 * 50 gives number 5. The clip ended at 5 s, so the
  // tree's layer is now the first.
  ASSERT_EQ(BlendTreeUpdateTimeline(*slide, tree.root, {2 * kSecond, 9 * kSecond}), kOk);
  EXPECT_EQ(slide->total_time, 9 * kSecond);
  const FrameList moved = FrameAt(*slide, 8 * kSecond + 5 * kFrame);
  ASSERT_EQ(RightNumbers(moved.layers.at(0)), std::vector{5});
  EXPECT_EQ(moved.layers[0].blend_trees[0].children[1].layer.show, place);

  // True switches the tree off. After a frame without it, its decoder is no longer open.
  ASSERT_EQ(apiSetNodeStatus(*slide, tree.root, true), kOk);
  EXPECT_TRUE(FrameAt(*slide, 8 * kSecond).layers.empty());
  EXPECT_TRUE(slide->open_media.empty());
}

TEST(BlendTree, EachRunOfTreesGetsALayerAtItsPlaceInTheStack) {
  const auto slide = MakeGpuSlide();
  const Clip middle = AddClip(*slide, NumberedVideo(), kWindow);
  AddOverlay(*slide, NumberedVideo({.first_number = 100}));
  // This sets the place for trees added from here on: the two below go under the clip, while the
  // one already added stays above it.
  ASSERT_EQ(apiSetNodeBeforeGroup(*slide, middle.group), kOk);
  // Starting a frame early makes this tree show 101 at the window's start, which tells it from the
  // first tree's 100.
  AddOverlay(*slide, NumberedVideo({.first_number = 100}), {kWindow.start - kFrame, kWindow.end});
  AddOverlay(*slide, NumberedVideo());

  const FrameList frame = FrameAt(*slide, kWindow.start);
  // A layer of trees has no picture of its own and counts as -1. The neighbouring trees under the
  // clip share one layer, in the order they were added.
  ASSERT_EQ(NumbersOn(frame), (std::vector{-1, 0, -1}));
  EXPECT_EQ(RightNumbers(frame.layers[0]), (std::vector{101, 0}));
  EXPECT_EQ(RightNumbers(frame.layers[2]), std::vector{100});
}

TEST(BlendTree, LeavesInStepShareADecoderThatOutlivesEitherOfThem) {
  const auto slide = MakeGpuSlide();
  const Tree first = AddOverlay(*slide, NumberedVideo());
  const Tree second = AddOverlay(*slide, NumberedVideo());
  EXPECT_EQ(RightNumbers(FrameAt(*slide, kWindow.start).layers.at(0)), (std::vector{0, 0}));
  // Both leaves play the same file at the same position, so one open decoder serves them.
  EXPECT_EQ(slide->open_media.size(), 1u);

  // A leaf cannot be deleted out of its tree; deleting the root takes both leaves. The second tree
  // then has to get frame 1 from the decoder it shared with the first.
  EXPECT_TRUE(FailsWith(apiDeleteNode(*slide, first.right), ErrorKind::BadArgument));
  ASSERT_EQ(apiDeleteNode(*slide, first.root), kOk);
  EXPECT_TRUE(FailsWith(apiSetNodeStatus(*slide, first.right, true), ErrorKind::BadArgument));
  EXPECT_EQ(RightNumbers(FrameAt(*slide, kWindow.start + kFrame).layers.at(0)), std::vector{1});

  ASSERT_EQ(apiDeleteNode(*slide, second.root), kOk);
  EXPECT_TRUE(slide->media_list.empty());
  EXPECT_TRUE(slide->group_list.empty());
  EXPECT_EQ(slide->total_time, 0);
}

TEST(BlendTree, AMaskedClipLosesItsLeavesWithTheirItemsOrGroups) {
  const auto slide = MakeGpuSlide();
  SlideMedia* clip = Made(apiAddMediaSource(*slide, NumberedVideo({.first_number = 100})));
  // Each call puts the same clip on the left and a new mask on the right, so the clip has to
  // outlive the first tree.
  const auto add_masked = [&] {
    BlendNode* left = Made(apiAddLeftNode3(*slide, clip, {kWindow}));
    return Join(*slide, left,
                Made(apiAddLeftNode(*slide, NumberedVideo(), BlendType::Mask, {kWindow})));
  };

  // Without the mask's group the clip is left alone. The tree then carries the layer itself
  // instead of children, and shows the clip's 100.
  ASSERT_EQ(apiClearSlideGroup(*slide, add_masked().right->hConGroup), kOk);
  const FrameList unmasked = FrameAt(*slide, kWindow.start);
  EXPECT_EQ(NumberOn(unmasked.layers.at(0).blend_trees.at(0).layer), 100);
  // With null for the node the call succeeds and the clip is the one item left, ready for the
  // second round.
  ASSERT_EQ(apiDeleteNode(*slide, nullptr), kOk);
  ASSERT_EQ(slide->media_list.size(), 1u);

  const Tree tree = add_masked();
  // The mask has nothing to act on once the clip is gone, so nothing shows. The root is still a
  // valid handle, and deleting it removes the mask's item and group.
  ASSERT_EQ(apiClearMedia(*slide, clip), kOk);
  EXPECT_TRUE(FrameAt(*slide, kWindow.start).layers.empty());
  ASSERT_EQ(apiDeleteNode(*slide, tree.root), kOk);
  EXPECT_TRUE(slide->media_list.empty());
  EXPECT_TRUE(slide->group_list.empty());
}

}  // namespace
}  // namespace tavrel::test
