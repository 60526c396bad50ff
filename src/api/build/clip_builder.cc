/*
 * Turns a clip into a configured media item and then into the elements that show that item in its
 * scene's group. qvVEMediaUpdateFilterToKernel has to come first, because the placement code reads
 * the item's display size. BuildClipBackground goes before qvVEBuildGroupElement, since what is
 * added later lies on top. The item is kept in `hMedia` from one build to the next, until
 * ReleaseClipPictures clears it. An entry animation, a blurred backdrop and a mask video each lead
 * to more than the one plain element.
 */
#include "api/build/clip_builder.h"

#include <algorithm>
#include <cmath>

#include "api/build/clip_filters.h"
#include "api/build/entry_animation.h"
#include "api/build/placement.h"
#include "api/build/scene_elements.h"
#include "api/build/tree_builder.h"
#include "engine/effect/timing.h"
#include "platform/log.h"

namespace tavrel {
namespace {

/// The low byte of a background colour is not part of it.
constexpr uint32_t kLeastBackgroundColour = 0x100;

// No item is made here for audio or for a screened video, so `hMedia` can be null for them, and
// code that uses it must rule them out first.
bool NeedsOwnItem(const VEMedia& clip) {
  return clip.source.nMediaType != MediaType::Audio && !IsScreenedVideo(clip);
}

/// The shader of the clip's filter scene or of its animation; empty for none.
const std::string& ShaderOf(const VEMedia& clip) {
  // A filter scene's shader takes precedence; the animation's path is used when the filter holds
  // no string.
  const auto* filter = std::get_if<std::string>(&clip.scene->filter.data);
  return filter ? *filter : clip.settings.animation.path;
}

std::vector<RectKeyframe> KeyRectsInPixels(const VEMedia& clip, Size picture) {
  // Works on a copy, so the clip's own key points are not scaled again by the next build.
  std::vector<RectKeyframe> keys = clip.settings.key_points;
  for (RectKeyframe& key : keys) key.rect = ToPixels(key.rect, picture);
  return keys;
}

// The braced list is evaluated from left to right, so `display_size` is read after the turn has
// been set; ordinary function arguments would not promise that order. All the calls run even if
// one fails. `flip` is passed separately because the mirror copy needs another than the clip's
// own.
int ConfigureItem(SlideCtx& slide, const VEMedia& clip, SlideMedia* item, int flip) {
  const ClipSettings& settings = clip.settings;
  // The turn comes first: it decides the size that the key rectangles are scaled to.
  return FirstError(
      {apiSetMediaRotateAngle(slide, item, settings.rotate),
       apiSetMediaKeyRects(slide, item, KeyRectsInPixels(clip, item->display_size)),
       apiSetMediaFlip(slide, item, flip), apiSetMediaCutTime(slide, item, PlayedCut(clip)),
       apiSetMediaSpeed(slide, item, settings.speed),
       settings.repeat ? apiSetMediaRepeat(slide, item) : apiClearMediaRepeat(slide, item),
       apiSetMediaUserDraw(slide, item, settings.user_draw),
       apiSetMediaPreviewLoad(slide, item, !settings.big_path.empty()),
       settings.pre_preview ? apiSetMediaShowFirstFrame(slide, item) : kOk,
       apiSetMediaVideoFilter(slide, item, qvVEMediaBuildFilter(clip))});
}

/// How the clip stands in the frame once any entry animation is over.
EffectParams RestingParams(const VEMedia& clip, Size frame) {
  const ClipSettings& settings = clip.settings;
  EffectParams params = StillAt(PlaceClip(clip, clip.hMedia->display_size, frame));
  if (!settings.mask_img.empty()) {
    params.gray_picture = {settings.mask_img, FrameOverlay::kMaskMark, FrameOverlay::kMaskMark};
  }
  // Equal angles hold the clip still; a spinning entry later adds a full turn to one of them.
  params.rotation_start = params.rotation_end = settings.animation_angle;
  // Opacity runs the other way from transparency: 1 gives 0, and 0.25 gives three quarters of
  // kInvisible.
  params.base_transparency = static_cast<int>(std::lround((1 - settings.opacity) * kInvisible));
  params.fade_in = settings.view_fade_in;
  params.fade_out = settings.view_fade_out;
  params.transparency_in = params.transparency_out = kInvisible;
  params.motion_param.effect_duration = ElementWindow(clip).Length();
  return params;
}

int AddMirrorElement(SlideCtx& slide, VEMedia& clip, TimeRange window, const EffectParams& rest) {
  const auto mirror = KeepWithElements(*clip.scene, apiAddMediaSource(slide, clip.source.path));
  if (!mirror) return mirror.result;
  // Both directions are toggled, not set: a clip that is already flipped horizontally gets a copy
  // that is flipped only vertically.
  const int flip = clip.settings.flip ^ (kFlipHorizontal | kFlipVertical);
  return FirstError(
      {ConfigureItem(slide, clip, mirror.record, flip),
       AddElement(slide, clip.scene->hGroup, mirror.record, {window}, MirrorParams(rest))});
}

/// One element plays the entry, and a second goes on from where it ends.
int qvVEBuildAnimationElement(SlideCtx& slide, VEMedia& clip, const EffectParams& rest) {
  const ClipSettings& settings = clip.settings;
  SlideGroup* group = clip.scene->hGroup;
  const TimeRange window = ElementWindow(clip);
  // The entry cannot outlast the clip: one of 2 s in a window of 1.5 s is cut to 1.5 s.
  const int64_t entry_time = std::min(settings.caption_animation_time, window.Length());
  const TimeRange entry{window.start, window.start + entry_time};
  // How much of the source the entry uses up, which is where the second element takes over: 2 s at
  // a speed of 1.5 uses 3 s.
  const auto played = static_cast<int64_t>(static_cast<double>(entry_time) * settings.speed);
  const bool mirrored = settings.caption_animation == TAVREL_ENTRY_MIRROR;
  // The time left after the entry is passed so that a fade-out reaching back into the entry is
  // shared between the two elements.
  const EffectParams during = DuringEntry(rest, window.end - entry.end);

  return FirstError(
      {AddElement(slide, group, clip.hMedia, {entry},
                  EntryParams(settings.caption_animation, during, settings.flip, slide.size)),
       mirrored ? AddMirrorElement(slide, clip, entry, during) : kOk,
       AddElement(slide, group, clip.hMedia, {{entry.end, window.end}, played},
                  AfterEntry(rest, entry_time))});
}

int AddClipElements(SlideCtx& slide, VEMedia& clip, const EffectParams& rest) {
  const ClipSettings& settings = clip.settings;
  const TimeRange window = ElementWindow(clip);
  if (window.Length() <= 0) return kOk;
  // A kind without a time, or a time without a kind, gives the plain element below.
  if (settings.caption_animation != TAVREL_ENTRY_NONE && settings.caption_animation_time > 0) {
    return qvVEBuildAnimationElement(slide, clip, rest);
  }
  return AddElement(slide, clip.scene->hGroup, clip.hMedia, {window}, rest);
}

int SkipElementsFrom(SlideCtx& slide, SlideGroup& group, size_t first) {
  // Starts at `first`, so elements that other clips have already put in the same group keep their
  // status.
  for (size_t i = first; i < group.element_list.size(); ++i) {
    const int result = apiSetElementStatus(slide, &group, group.element_list[i].get(), true);
    if (result < 0) return result;
  }
  return kOk;
}

int AddBlurredCopy(SlideCtx& slide, VEMedia& clip) {
  // The backdrop needs an item of its own, because the mask filter set on it below would otherwise
  // replace the clip's own filters.
  const auto copy = KeepWithElements(*clip.scene, apiDumpMediaSource(slide, clip.hMedia));
  if (!copy) return copy.result;
  const EffectParams params = StillAt(PlaceBackdrop(clip, clip.hMedia->display_size, slide.size));
  return FirstError(
      {apiSetMediaVideoFilter(slide, copy.record, qvVEMediaBuildMaskFilter()),
       AddElement(slide, clip.scene->hGroup, copy.record, {ElementWindow(clip)}, params)});
}

std::array<uint8_t, 4> BackgroundPixel(uint32_t rgbx) {
  // Reverses the three colour bytes, drops the lowest and makes the pixel opaque: 0x11223344
  // becomes 0x33, 0x22, 0x11, 255.
  return {static_cast<uint8_t>(rgbx >> 8), static_cast<uint8_t>(rgbx >> 16),
          static_cast<uint8_t>(rgbx >> 24), UINT8_MAX};
}

}  // namespace

int qvVEMediaUpdateFilterToKernel(SlideCtx& slide, VEMedia& clip) {
  if (!NeedsOwnItem(clip)) return kOk;
  // Checked before an item is made, so a shader that fails here leaves the clip's records
  // unchanged.
  if (const int result = CheckShaderFile(slide, ShaderOf(clip)); result < 0) return result;
  // An existing item is reused; ConfigureItem sets the cut again, so a later change of it still
  // gets through.
  if (!clip.hMedia) {
    const auto item = apiAddMediaSource(slide, clip.source.path, PlayedCut(clip));
    if (!item) {
      LogKernel(" apiAddMediaSource fail! ");
      return item.result;
    }
    clip.hMedia = item.record;
  }
  return ConfigureItem(slide, clip, clip.hMedia, clip.settings.flip);
}

int BuildClipBackground(SlideCtx& slide, VEMedia& clip) {
  const ClipSettings& settings = clip.settings;
  if (!clip.hMedia || clip.scene->nType != SceneKind::Normal) return kOk;
  if (settings.display_mode == DisplayMode::FitOverBlur) return AddBlurredCopy(slide, clip);
  // Below the limit all three colour bytes are 0, so 0x000000FF adds no colour element.
  if (settings.display_mode == DisplayMode::Fit && settings.bk_color >= kLeastBackgroundColour) {
    return AddColourElement(slide, *clip.scene, BackgroundPixel(settings.bk_color),
                            ElementWindow(clip));
  }
  return kOk;
}

int qvVEBuildGroupElement(SlideCtx& slide, VEMedia& clip) {
  if (clip.source.nMediaType == MediaType::Audio) return kOk;
  if (IsScreenedVideo(clip)) return qvVEAddOverlayGroup(slide, clip);

  const EffectParams rest = RestingParams(clip, slide.size);
  const auto [left, top, right, bottom] = rest.show_start;
  LogKernel("qvVEBuildGroupElement pMedia:%p rtShow: %.1f %.1f %.1f %.1f",
            static_cast<void*>(clip.handle.get()), left, top, right, bottom);
  if (!clip.settings.mask_video.empty()) return BuildMaskVideoTree(slide, clip, rest);

  SlideGroup& group = *clip.scene->hGroup;
  // Counted before the clip adds anything, so that hiding it affects just its own elements.
  const size_t first_element = group.element_list.size();
  // Without a mask video the clip is shown by plain elements, so a tree left from an earlier build
  // has to go.
  return FirstError({DeleteTree(slide, clip.tree), AddClipElements(slide, clip, rest),
                     clip.settings.hidden ? SkipElementsFrom(slide, group, first_element) : kOk});
}

int ReleaseClipPictures(SlideCtx& slide, VEMedia& clip) {
  // What shows the item goes before the item itself. Each step returns on failure, and `hMedia` is
  // reset only once the item is cleared, so the release can be called again; the null then makes
  // the next build create a new item.
  if (const int result = ClearSceneElements(slide, *clip.scene); result < 0) return result;
  if (const int result = DeleteTree(slide, clip.tree); result < 0) return result;
  const int result = clip.hMedia ? apiClearMedia(slide, clip.hMedia) : kOk;
  if (result >= 0) clip.hMedia = nullptr;
  return result;
}

}  // namespace tavrel
