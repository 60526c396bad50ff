// The effect engine of the CPU path: it paints entries straight into the frame. It knows nothing of
// rotation, steady transparency, grey pictures and the renderer's filters.

#include <cmath>
#include <optional>

#include "engine/effect/entry_pictures.h"
#include "engine/effect/filter_ctx.h"
#include "engine/effect/placement.h"
#include "engine/effect/timing.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"

namespace tavrel {
namespace {

Rect Resized(const Rect& rect, float width, float height) {
  return {rect.left, rect.top, rect.left + std::trunc(width), rect.top + std::trunc(height)};
}

// Here the motion says whether a moving picture shrinks (-1), keeps its size (0) or grows (1).
// The end rectangle only says by how much.
Placement Travelled(const Placement& start, const Rect& moving, float growth) {
  const Rect& from = start.show;
  // Half way from a width of 200 to one of 100, `moving` is 150 wide, a difference of 50. Growth
  // -1 then gives 150, 0 gives 200 and 1 gives 250, although the end rectangle is the smaller one.
  return {Resized(moving, from.Width() + growth * std::abs(moving.Width() - from.Width()),
                  from.Height() + growth * std::abs(moving.Height() - from.Height())),
          start.crop};
}

Placement WipeIn(const Placement& whole, WipeRecord wipe, double progress, int flip) {
  // The strip grows from the side opposite to the mode: with Left at 25 percent it covers the
  // right quarter of the show rectangle. Filled with the picture's own right quarter, it uncovers
  // the picture in place. With variant 1 it takes the left quarter instead, so the picture moves
  // in from the right.
  const WipeMode edge = OppositeSide(wipe.mode);
  return StripOf(whole, edge, wipe.variant == 1 ? wipe.mode : edge, progress, flip);
}

Placement SlideOut(const Placement& whole, WipeRecord slide, double progress, int flip) {
  // The new record leaves its variant at 0, so the strip grows in place. Without variant 1 it
  // shrinks towards the mode's side: at progress 30, 70 percent is left.
  if (slide.variant == 1) return WipeIn(whole, {.mode = slide.mode}, progress, flip);
  return StripOf(whole, slide.mode, slide.mode, 100 - progress, flip);
}

// Nothing for a motion that the processor does not draw.
std::optional<Placement> PlacementAt(const FilterEntry& entry, const SourcePicture& source,
                                     int64_t time_us) {
  const EffectParams& params = entry.params;
  const double progress = WindowProgress(entry.window, time_us);
  const Placement panned = PannedPlacement(params, source, progress);
  const Rect moving = MovingShow(params, source, progress);
  const auto wiped = [&](WipeRecord record, auto cut) -> std::optional<Placement> {
    if (record.mode == WipeMode::BetweenRects) return Placement{moving, panned.crop};
    // OppositeSide holds for the four sides only: it would turn VerticalCentre, 5, into Bottom, 3.
    // The centre lines therefore end here and draw nothing.
    if (!IsSide(record.mode)) return std::nullopt;
    return cut(panned, record, progress, source.flip);
  };
  switch (params.motion) {
    case EffectMotionId::PanZoom:
      return panned;
    case EffectMotionId::Move:
      return Travelled(panned, moving, 0);
    case EffectMotionId::MoveShrinking:
      return Travelled(panned, moving, -1);
    case EffectMotionId::MoveGrowing:
      return Travelled(panned, moving, 1);
    case EffectMotionId::FadeIn:
    case EffectMotionId::FadeOut: {
      // A fade takes only its position from the show rectangle. The picture appears whole, at its
      // display size, whatever the crop and the show size say.
      const Rect whole = WholeOf(source.display_size);
      return Placement{Moved(whole, moving.left, moving.top), whole};
    }
    case EffectMotionId::WipeIn:
      return wiped(params.wipe, WipeIn);
    case EffectMotionId::Shake:
      return ShakenPlacement(entry, source, time_us);
    case EffectMotionId::SlideOut:
      return wiped(params.slide_out, SlideOut);
    case EffectMotionId::Still:
      return StartPlacement(params, source);
    default:
      return std::nullopt;
  }
}

int Draw(const FilterEntry& entry, int64_t time_us, const Picture& picture, const Rect& crop,
         const Rect& show, PixelView target) {
  const EffectParams& params = entry.params;
  if (params.motion == EffectMotionId::Still) {
    return StretchAndOverlayRGB32Ex2(target, show, picture.View(), crop);
  }
  // ApplyMask has multiplied the mask into the picture's alpha, so blending by alpha must be on
  // for the mask to show, even when `alpha` is 0.
  const BlendOptions blend{
      .use_alpha = params.alpha > 0 || params.mask || IsFadeMotion(params.motion),
      .transparency = static_cast<double>(TransparencyAt(entry, time_us, 0)),
      .premultiplied = picture.premultiplied};
  return StretchAndOverlayRGB32Ex(target, show, picture.View(), crop, blend);
}

int PaintEntry(FilterCtx& filter, FilterEntry& entry, int64_t time_us, const SourcePicture& source,
               PixelView target) {
  const std::optional<Placement> placement = PlacementAt(entry, source, time_us);
  // A motion without a placement counts as success, and is left out before any picture is copied
  // or loaded for it.
  if (!placement) return kOk;

  KeyedPicture colored;
  if (const int result = ColoredPicture(entry, source, colored); result < 0) return result;
  // The mask goes on after the colour effects. ApplyMask replaces only the reference in this local
  // `colored`, so a coloured still in the cache stays unmasked for the next frame.
  if (entry.params.mask) {
    if (const int result = ApplyMask(filter, entry, colored.picture); result < 0) return result;
  }
  const int drawn = Draw(entry, time_us, *colored.picture, StoredCrop(source, placement->crop),
                         placement->show, target);
  return drawn > 0 ? kOk : Fail(ErrorKind::PictureConversion);
}

}  // namespace

int apiFilterProcessFrame(FilterCtx& filter, int64_t time_us, const SourcePicture& source,
                          PixelView target) {
  // Later entries paint over earlier ones. A failure ends the loop, and what the earlier entries
  // have painted stays in `target`.
  for (FilterEntry& entry : filter.entries) {
    if (time_us < entry.window.start || IsPastWindow(entry.window, time_us)) continue;
    if (const int result = PaintEntry(filter, entry, time_us, source, target); result < 0) {
      return result;
    }
  }
  return kOk;
}

}  // namespace tavrel
