// The effect engine of the render path: it turns entries into layers.

#include <algorithm>
#include <optional>

#include "engine/effect/entry_pictures.h"
#include "engine/effect/filter_ctx.h"
#include "engine/effect/placement.h"
#include "engine/effect/timing.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// Rests on the order of the enum: each value from FirstRendererMotion up counts as the renderer's
// own. PlacementAt then needs no case for it, and PlacedLayer passes its number on as move_id.
bool IsRendererMotion(EffectMotionId motion) {
  return motion >= EffectMotionId::FirstRendererMotion;
}

// An entry that ends with some transparency stays on show at that value.
bool ShowsAt(const FilterEntry& entry, int64_t time_us) {
  // The end itself still belongs to the window, since IsPastWindow compares strictly, and an open
  // window is never past. With transparency_out at 0 the entry is gone right after its end.
  return time_us >= entry.window.start &&
         (!IsPastWindow(entry.window, time_us) || entry.params.transparency_out != 0);
}

// A mode that is no side leaves the placement whole through the entire window. Otherwise the strip
// shrinks as progress grows: at progress 30, StripOf is asked for 70 percent. It gets two opposite
// sides here, where WipeIn passes the same side twice.
Placement SlideOut(const Placement& whole, WipeMode from, double progress, int flip) {
  if (!IsSide(from)) return whole;
  return StripOf(whole, OppositeSide(from), from, 100 - progress, flip);
}

// Nothing for an unknown motion.
std::optional<Placement> PlacementAt(const FilterEntry& entry, const SourcePicture& source,
                                     int64_t time_us) {
  const EffectParams& params = entry.params;
  const double progress = WindowProgress(entry.window, time_us);
  const Placement panned = PannedPlacement(params, source, progress);
  // Pairs the moving rectangle on screen with the panned crop, so the motions that return it can
  // travel and pan at once.
  const Placement moving{MovingShow(params, source, progress), panned.crop};
  switch (params.motion) {
    case EffectMotionId::PanZoom:
      return panned;
    case EffectMotionId::Move:
    case EffectMotionId::MoveShrinking:
    case EffectMotionId::MoveGrowing:
      return moving;
    case EffectMotionId::FadeIn:
    case EffectMotionId::FadeOut:
      // A fade may travel too, but it shows the whole picture and ignores the crops; the fading
      // itself comes from LayerTransparency.
      return Placement{moving.show, WholeOf(source.display_size)};
    case EffectMotionId::WipeIn:
      return StripOf(panned, params.wipe.mode, params.wipe.mode, progress, source.flip);
    case EffectMotionId::Shake:
      // Takes the instant rather than the progress, because a shake repeats by its own period and
      // not once per window.
      return ShakenPlacement(entry, source, time_us);
    case EffectMotionId::SlideOut:
      return SlideOut(panned, params.slide_out.mode, progress, source.flip);
    case EffectMotionId::Still:
      return StartPlacement(params, source);
    default:
      // A motion that is neither listed above nor the renderer's yields nothing, and
      // FilterAppendFrameLayer then skips the entry.
      return IsRendererMotion(params.motion) ? std::optional(moving) : std::nullopt;
  }
}

// The first source that applies wins: a track of several keyframes, then the value held after the
// window, then the fades. A keyframe transparency outside 0 to 100, such as -1, falls through to
// the next source, as does an instant before the first keyframe. Fade motions ignore the track, or
// it would override their fade.
int LayerTransparency(const FilterEntry& entry, int64_t time_us) {
  const EffectParams& params = entry.params;
  if (params.point_track.size() > 1 && !IsFadeMotion(params.motion)) {
    const PointKeyframe* keyframe = GetSlideShowPoint(entry, time_us);
    if (keyframe && keyframe->transparency >= 0 && keyframe->transparency <= kInvisible) {
      return keyframe->transparency;
    }
  }
  if (IsPastWindow(entry.window, time_us)) {
    return std::clamp(params.transparency_out, 0, kInvisible);
  }
  return TransparencyAt(entry, time_us, params.base_transparency);
}

// Reads the picture and key from the entry's cache, so LoadOverlayPicture has to come first. A
// mask decides the marks before a gray picture does, and a gray picture counts only if one of its
// marks is non-zero; otherwise they follow the progress.
FrameOverlay OverlayOf(const FilterEntry& entry, double progress) {
  FrameOverlay overlay{.picture = entry.cache.overlay.picture, .key = entry.cache.overlay.key};
  const std::optional<GrayPictureRecord>& gray = entry.params.gray_picture;
  if (entry.params.mask) {
    overlay.mark1 = overlay.mark2 = FrameOverlay::kMaskMark;
  } else if (gray && (gray->mark1 != 0 || gray->mark2 != 0)) {
    overlay.mark1 = gray->mark1;
    overlay.mark2 = gray->mark2;
  } else {
    // The marks stop short of the value that would turn a finished wipe into a mask.
    const auto mark = static_cast<int>(progress * FrameOverlay::kMaskMark / 100);
    overlay.mark1 = overlay.mark2 = std::min(mark, FrameOverlay::kMaskMark - 1);
  }
  return overlay;
}

// All that the still motion leaves out: the item's filters and drawing, and the rotation. Its turn
// and flip stay, since the crop is of the picture as it is shown.
void AddItemLook(const EffectParams& params, const SourcePicture& source, double progress,
                 FrameLayer& layer) {
  // The turn goes straight from start to end and seeks no shorter way: from 350 to 10 it runs
  // backwards, and stands at 180 when progress is 50.
  const double turn = static_cast<double>(params.rotation_end) - params.rotation_start;
  layer.rotation = static_cast<float>(params.rotation_start + turn * progress / 100);
  layer.pivot = params.pivot;
  layer.filter.assign(source.filter.begin(), source.filter.end());
  layer.user_draw = source.user_draw;
}

// The layer without its pictures.
FrameLayer PlacedLayer(const FilterEntry& entry, const SourcePicture& source, int64_t time_us,
                       const Placement& placement) {
  const EffectParams& params = entry.params;
  const double progress = WindowProgress(entry.window, time_us);
  // A wipe that has uncovered nothing yet still gets its layer: without the group layer, the
  // members of a group would be drawn directly.
  const bool covered = placement.show.Width() == 0 || placement.show.Height() == 0;
  // Up to here the crop refers to the picture as shown; StoredCrop maps it to the pixels as
  // stored. A shake reports its place in the current period, so its progress starts again from 0
  // with each one.
  FrameLayer layer{
      .groupId = source.group_id,
      .clip = StoredCrop(source, placement.crop),
      .show = placement.show,
      .transparency = covered ? kInvisible : LayerTransparency(entry, time_us),
      .alpha = params.alpha,
      .progress = params.motion == EffectMotionId::Shake ? ShakeProgress(entry, time_us) : progress,
      .motion_param = params.motion_param};
  if (IsRendererMotion(params.motion)) layer.move_id = static_cast<int>(params.motion);
  // Unlike the transparency, the points are also taken from a track with a single keyframe.
  if (const PointKeyframe* keyframe = GetSlideShowPoint(entry, time_us)) {
    layer.points = keyframe->points;
  }
  // An oriented source has its turn and flip in its pixels already; passing them on would apply
  // them twice.
  if (!source.oriented) {
    layer.angle = source.angle;
    layer.flip = source.flip;
  }
  if (params.motion != EffectMotionId::Still) AddItemLook(params, source, progress, layer);
  return layer;
}

// The layer joins the frame only after its pictures are ready, so a failure adds no half-filled
// layer. An unknown motion is logged and reported as kOk, which lets the remaining entries show.
int FilterAppendFrameLayer(FilterCtx& filter, FilterEntry& entry, int64_t time_us,
                           const SourcePicture& source, FrameList& frame) {
  const std::optional<Placement> placement = PlacementAt(entry, source, time_us);
  if (!placement) {
    LogWarning("Invalid ID:%d\n", static_cast<int>(entry.params.motion));
    return kOk;
  }
  FrameLayer layer = PlacedLayer(entry, source, time_us, *placement);

  KeyedPicture colored;
  if (const int result = ColoredPicture(entry, source, colored); result < 0) return result;
  // An unchanged picture keeps the source's format, which also covers a source without a picture:
  // both pointers are then null and nothing is dereferenced. The format has to be read before the
  // picture is moved away below.
  layer.fmt = colored.picture == source.picture ? source.fmt : colored.picture->fmt;
  layer.picture = std::move(colored.picture);
  layer.resourceId = colored.key;

  if (OverlayPath(entry.params)) {
    if (const int result = LoadOverlayPicture(filter, entry); result < 0) return result;
    layer.overlay = OverlayOf(entry, WindowProgress(entry.window, time_us));
  }
  frame.layers.push_back(std::move(layer));
  return kOk;
}

}  // namespace

// Layers are appended in the order of the entries. The first failure ends the loop, and layers
// added before it stay in the frame.
int apiFilterProcessPreviewFrame(FilterCtx& filter, int64_t time_us, const SourcePicture& source,
                                 FrameList& frame) {
  LogDebug(" apiFilterProcessPreviewFrame pts:%ld groupId:%d\n", time_us, source.group_id);
  for (FilterEntry& entry : filter.entries) {
    if (!ShowsAt(entry, time_us)) continue;
    if (const int result = FilterAppendFrameLayer(filter, entry, time_us, source, frame);
        result < 0) {
      return result;
    }
  }
  return kOk;
}

}  // namespace tavrel
