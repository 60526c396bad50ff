/*
 * Shows one video through or over another by joining two leaves under a root. Each builder first
 * makes sure that a tree on the right files exists, then sets the placement of its leaves, so a
 * change of placement alone does not reopen files. A clip's tree lives in the clip and a group
 * caption's tree in its scene. The left leaf is the picture, and the right one is the mask or the
 * video that is screened.
 */
#include "api/build/tree_builder.h"

#include "api/build/placement.h"
#include "api/build/scene_elements.h"
#include "platform/path.h"

namespace tavrel {
namespace {

/// The left leaf plays `left_media` when that is given, else the first path.
struct TreeRecipe {
  // These are also kept with the built tree, and comparing them decides whether it can be used
  // again.
  std::array<std::string, 2> paths;
  BlendType blend_type = BlendType::Mask;
  SlideMedia* left_media = nullptr;
};

int CreateTree(SlideCtx& slide, const TreeRecipe& recipe, TimeRange timeline, BuiltTree& tree) {
  // The leaves get only their time here. The callers place them afterwards, when the size of the
  // opened media is known.
  const LeafPlacement unplaced{timeline};
  const auto left = recipe.left_media
                        ? apiAddLeftNode3(slide, recipe.left_media, unplaced)
                        : apiAddLeftNode(slide, recipe.paths[0], BlendType::Replace, unplaced);
  if (!left) return left.result;
  const auto right = apiAddLeftNode(slide, recipe.paths[1], recipe.blend_type, unplaced);
  // The left leaf has no root yet that would own it, so it is deleted by hand. The right leaf's
  // failure is listed first and is the one reported.
  if (!right) return FirstError({right.result, apiDeleteNode(slide, left.record)});

  const auto root = apiCreateFatherNode(slide, left.record, right.record);
  if (!root) return root.result;
  // Recorded before the tree is added, so that DeleteTree can still reach the nodes if adding
  // fails.
  tree = {root.record, recipe.paths};
  return apiAddBlendTree(slide, root.record);
}

int EnsureTree(SlideCtx& slide, const TreeRecipe& recipe, TimeRange timeline, bool skipped,
               BuiltTree& tree) {
  if (!tree.root || tree.paths != recipe.paths) {
    if (const int result = DeleteTree(slide, tree); result < 0) return result;
    if (const int result = CreateTree(slide, recipe, timeline, tree); result < 0) return result;
  }
  // Set on every call, since a tree that is kept may have been moved, hidden or disabled since.
  return FirstError({BlendTreeUpdateTimeline(slide, tree.root, timeline),
                     apiSetNodeStatus(slide, tree.root, skipped)});
}

int EnsureClipTree(SlideCtx& slide, const TreeRecipe& recipe, VEMedia& clip) {
  const SceneSettings& scene = clip.scene->settings;
  const TimeRange timeline = TimelineWindow(clip);
  // A clip with no time on the timeline has no tree, and that is a success. Callers must therefore
  // check the root as well as the result.
  if (timeline.Length() <= 0) return DeleteTree(slide, clip.tree);
  return EnsureTree(slide, recipe, timeline, scene.disabled || clip.settings.hidden, clip.tree);
}

/// The mask lies over the clip's whole picture, so it is cropped and rotated as the clip is.
EffectParams MaskParams(const EffectParams& clip, Size clip_size, Size mask_size) {
  // The clip's start rectangles serve for the mask's whole time, while the rotation keeps its
  // start and end. The crop is carried over to the mask's size: the left 960 of 1920 pixels become
  // the left 320 of 640.
  EffectParams params = StillAt(
      {.show = clip.show_start, .crop = ScaleClipRect(clip_size, mask_size, clip.rt_clip_start)});
  params.rotation_start = clip.rotation_start;
  params.rotation_end = clip.rotation_end;
  return params;
}

/// Which part of its video each of a group caption's two leaves shows.
std::array<Rect, 2> MaskHalves(const CaptionMasks& masks) {
  // With a second file each leaf shows its whole video; the empty rectangles are read that way by
  // PixelsOrWhole.
  if (!masks.mask_video2.empty()) return {};
  // In one file the picture comes first and the mask second: in a video 1280 wide, the picture is
  // 0 to 640 and the mask 640 to 1280.
  if (masks.side_by_side) return {Rect{0, 0, 0.5F, 1}, Rect{0.5F, 0, 1, 1}};
  return {Rect{0, 0, 1, 0.5F}, Rect{0, 0.5F, 1, 1}};
}

int PlaceCaptionMask(SlideCtx& slide, BlendNode& leaf, const Rect& part, const Rect& show) {
  const Rect crop = PixelsOrWhole(part, leaf.media->display_size);
  return FirstError({apiClearMediaRepeat(slide, leaf.media),
                     apiSetNodeParams(slide, &leaf, StillAt({.show = show, .crop = crop}))});
}

}  // namespace

int BuildMaskVideoTree(SlideCtx& slide, VEMedia& clip, const EffectParams& params) {
  // The left leaf plays the clip's own item, which must exist by now. Its path is given only so
  // that a change of file is noticed.
  const TreeRecipe recipe{.paths = {clip.source.path, clip.settings.mask_video},
                          .left_media = clip.hMedia};
  const int result = EnsureClipTree(slide, recipe, clip);
  if (result < 0 || !clip.tree.root) return result;

  BlendNode* mask = clip.tree.root->right.get();
  const EffectParams mask_params =
      MaskParams(params, clip.hMedia->display_size, mask->media->display_size);
  return FirstError({apiSetNodeParams(slide, clip.tree.root->left.get(), params),
                     apiSetNodeParams(slide, mask, mask_params)});
}

bool IsScreenedVideo(const VEMedia& clip) {
  const SceneKind kind = clip.scene->nType;
  return (kind == SceneKind::Overlay || kind == SceneKind::Sticker) &&
         HasExtension(clip.source.path, {".mp4"});
}

int qvVEAddOverlayGroup(SlideCtx& slide, VEMedia& clip) {
  // The left leaf stands for the main picture, and the clip's video is screened over it.
  const TreeRecipe recipe{{kMainPictureName, clip.source.path}, BlendType::Screen};
  const int result = EnsureClipTree(slide, recipe, clip);
  if (result < 0 || !clip.tree.root) return result;

  BlendNode* video = clip.tree.root->right.get();
  const Placement placement = PlaceClip(clip, video->media->display_size, slide.size);
  return FirstError(
      {apiSetNodeParams(slide, video, StillAt(placement)), apiSlideGroupRepeatPlay(slide, video)});
}

int BuildCaptionMaskTree(SlideCtx& slide, VEScene& scene) {
  const SceneSettings& settings = scene.settings;
  const CaptionMasks& masks = settings.masks;
  if (masks.mask_video1.empty()) return kOk;

  // With a single file both leaves open it, and each is cropped to its own half.
  const std::string& second = masks.mask_video2.empty() ? masks.mask_video1 : masks.mask_video2;
  const int result = EnsureTree(slide, {{masks.mask_video1, second}}, settings.timeline,
                                settings.disabled, scene.mask_tree);
  if (result < 0) return result;

  const Rect show = PixelsOrWhole(masks.mask_video_rect, slide.size);
  const auto [picture_part, mask_part] = MaskHalves(masks);
  // No check of the root is needed, because EnsureTree leaves one whenever it succeeds.
  return FirstError({PlaceCaptionMask(slide, *scene.mask_tree.root->left, picture_part, show),
                     PlaceCaptionMask(slide, *scene.mask_tree.root->right, mask_part, show)});
}

int DeleteTree(SlideCtx& slide, BuiltTree& tree) {
  const int result = tree.root ? apiDeleteNode(slide, tree.root) : kOk;
  // Forgotten only on success, so a failed deletion can be repeated. Deleting an empty tree does
  // nothing.
  if (result >= 0) tree = {};
  return result;
}

}  // namespace tavrel
