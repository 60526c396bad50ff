#pragma once

#include <memory>
#include <string>

#include "engine/timeline/slide_group.h"

namespace tavrel {

/// A node of a tree that composes pictures pairwise. A leaf that plays a media item has a group of
/// its own with one element, through which it is opened, decoded and placed like any other picture.
/// The tree is drawn where the topmost of those groups lies among the groups.
struct BlendNode {
  BlendNode* father = nullptr;
  bool is_leaf = false;
  std::unique_ptr<BlendNode> left;  ///< Either child is null once it has gone with its item.
  std::unique_ptr<BlendNode> right;
  BlendType blendType = BlendType::Replace;
  TimeRange timeline;
  bool skipped = false;
  SlideMedia* media = nullptr;  ///< Null for an inner node and for "Main_Picture".
  bool owns_media = false;      ///< The item was made for this leaf.
  SlideGroup* hConGroup = nullptr;
  Rect show;  ///< A right or bottom of 0 is the frame's.
  Rect clip;  ///< Of "Main_Picture"; the other leaves are cropped by their element.
};

/// When a leaf shows on the timeline, and how: `params` as for an element.
struct LeafPlacement {
  TimeRange timeline;
  EffectParams params;
};

// The context owns each node from its creation on, in a tree or not.

/// A leaf for "Main_Picture", or for a file, which repeats.
Created<BlendNode> apiAddLeftNode(SlideCtx& slide, const std::string& path, BlendType blend_type,
                                  const LeafPlacement& placement);

/// A leaf for an existing item.
Created<BlendNode> apiAddLeftNode3(SlideCtx& slide, SlideMedia* media,
                                   const LeafPlacement& placement);

Created<BlendNode> apiCreateFatherNode(SlideCtx& slide, BlendNode* left, BlendNode* right);
int apiAddBlendTree(SlideCtx& slide, BlendNode* root);

/// The group below which later leaves get theirs; null puts them on top.
int apiSetNodeBeforeGroup(SlideCtx& slide, SlideGroup* group);

int apiSlideGroupRepeatPlay(SlideCtx& slide, BlendNode* node);
int apiSetNodeStatus(SlideCtx& slide, BlendNode* node, bool skipped);

/// Places a leaf anew.
int apiSetNodeParams(SlideCtx& slide, BlendNode* leaf, const EffectParams& params);

int BlendTreeUpdateTimeline(SlideCtx& slide, BlendNode* root, TimeRange timeline);

/// Deletes a tree or a node without a father (all of them for null), with the leaves' groups and
/// the items that apiAddLeftNode made. Items given to apiAddLeftNode3 stay.
int apiDeleteNode(SlideCtx& slide, BlendNode* root);

}  // namespace tavrel
