/*
 * Works out where an entry's picture stands in the frame and which part of it is seen, without
 * touching pixels. Start rectangles are first completed, an empty crop to the whole picture and a
 * bare position to the picture's own size, and then interpolated, shaken or cut into strips.
 * Progress is in percent, strips are in fractions of a rectangle, and crops stay in display pixels
 * throughout.
 */
#include "engine/effect/placement.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/timing.h"

namespace tavrel {
namespace {

constexpr double kShakePixels = 4;
constexpr Size kUnitSize{1, 1};

// The left and top edges travel a whole number of pixels.
Rect Lerp(const Rect& start, const Rect& end, double percent) {
  const auto step = [percent](float from, float distance) {
    return static_cast<float>(from + distance * percent / 100);
  };
  // Only the whole distance is cut, not each position: from 0 to 10.7 the left edge travels 10,
  // and stands at 2.5 after 25 percent. The right and bottom edges travel their full distance.
  return {step(start.left, std::trunc(end.left - start.left)),
          step(start.top, std::trunc(end.top - start.top)),
          step(start.right, end.right - start.right),
          step(start.bottom, end.bottom - start.bottom)};
}

// A position alone asks for the picture's own size. A rectangle that lies left of the frame or
// above it, and so ends at 0, is meant as it stands.
Rect ShowOrOwnSize(const Rect& show, Size picture) {
  // For a 640 by 480 picture, {50, 20, 0, 0} becomes {50, 20, 690, 500}.
  const bool position_only = show.right == 0 && show.bottom == 0 && show.left >= 0 && show.top >= 0;
  return position_only ? Moved(WholeOf(picture), show.left, show.top) : show;
}

// The strip of a rectangle that lies along `side` and covers `share` of it, in fractions.
Rect StripFractions(WipeMode side, float share) {
  // Used by the centre lines: a share of 0.5 leaves 0.25 on either side, so the strip opens evenly
  // from the middle.
  const float margin = (1 - share) / 2;
  switch (side) {
    case WipeMode::Left:
      return {0, 0, share, 1};
    case WipeMode::Top:
      return {0, 0, 1, share};
    case WipeMode::Right:
      return {1 - share, 0, 1, 1};
    case WipeMode::Bottom:
      return {0, 1 - share, 1, 1};
    case WipeMode::VerticalCentre:
      return {margin, 0, 1 - margin, 1};
    case WipeMode::HorizontalCentre:
      return {0, margin, 1, 1 - margin};
    default:
      return WholeOf(kUnitSize);
  }
}

Rect PartOf(const Rect& whole, const Rect& fractions) {
  // The fractions 0.75 to 1 of a rectangle from 100 to 300 become 150 to 200, and then 250 to 300
  // after the move.
  return Moved(Scaled(fractions, whole.Width(), whole.Height()), whole.left, whole.top);
}

}  // namespace

Rect Flipped(const Rect& rect, Size size, int flip) {
  const Rect whole = WholeOf(size);
  Rect flipped = rect;
  if (flip & kFlipHorizontal) {
    // Both edges are read from the unchanged `rect` and swap roles, so left stays left of right:
    // 10 to 30 in a width of 100 becomes 70 to 90.
    flipped.left = whole.right - rect.right;
    flipped.right = whole.right - rect.left;
  }
  if (flip & kFlipVertical) {
    flipped.top = whole.bottom - rect.bottom;
    flipped.bottom = whole.bottom - rect.top;
  }
  return flipped;
}

Rect FilterLerpRect(Size picture, double percent, const Rect& start, const Rect& end) {
  const Rect from = CropOrWhole(start, picture);
  return IsClipRectEmpty(end) ? from : Lerp(from, end, percent);
}

Rect GetSlideShowRect(const SourcePicture& source) {
  const auto track = source.key_rects;
  // Finds the first keyframe still to come, so the track must be in order of time. A keyframe
  // exactly at `file_time` counts as reached. An empty track ends in the whole picture too, since
  // its begin is its end.
  const auto next = std::ranges::find_if(
      track, [&](const RectKeyframe& keyframe) { return keyframe.time > source.file_time; });
  if (next == track.begin()) return WholeOf(source.display_size);

  const RectKeyframe& current = *std::prev(next);
  if (next == track.end()) return CropOrWhole(current.rect, source.display_size);
  // The divisor is above 0, because `next` lies after `file_time` and `current` does not. With
  // keyframes at 1000 and 3000, a time of 1500 gives 25 percent.
  const double percent = static_cast<double>(source.file_time - current.time) * 100 /
                         static_cast<double>(next->time - current.time);
  return FilterLerpRect(source.display_size, percent, current.rect, next->rect);
}

Placement StartPlacement(const EffectParams& params, const SourcePicture& source) {
  return {.show = ShowOrOwnSize(params.show_start, source.display_size),
          .crop = CropOrWhole(params.rt_clip_start, source.display_size)};
}

Placement PannedPlacement(const EffectParams& params, const SourcePicture& source,
                          double progress) {
  return {.show = ShowOrOwnSize(params.show_start, source.display_size),
          .crop = source.key_rects.empty()
                      ? FilterLerpRect(source.display_size, progress, params.rt_clip_start,
                                       params.rt_clip_end)
                      : GetSlideShowRect(source)};
}

Placement ShakenPlacement(const FilterEntry& entry, const SourcePicture& source, int64_t time_us) {
  const double progress = ShakeProgress(entry, time_us);
  // The shift moves in whole pixels and changes sign half way: progress 30 gives -1, 60 gives 2
  // and 80 gives 3. Below 25 the picture stands still.
  const auto distance = static_cast<float>(std::trunc(progress * kShakePixels / 100));
  const float shift = progress < 50 ? -distance : distance;
  const ShakeRecord::Mode mode = entry.params.shake.mode;

  Placement placement = StartPlacement(entry.params, source);
  placement.show = Moved(placement.show, mode == ShakeRecord::Mode::Horizontal ? shift : 0,
                         mode == ShakeRecord::Mode::Vertical ? shift : 0);
  return placement;
}

Rect MovingShow(const EffectParams& params, const SourcePicture& source, double progress) {
  const Rect start = ShowOrOwnSize(params.show_start, source.display_size);
  // An end of all zeros means no movement. Without this test, ShowOrOwnSize would send the picture
  // to the origin at its own size.
  if (params.show_end == Rect{}) return start;
  return Lerp(start, ShowOrOwnSize(params.show_end, source.display_size), progress);
}

bool IsSide(WipeMode mode) { return mode >= WipeMode::Left && mode <= WipeMode::Bottom; }

WipeMode OppositeSide(WipeMode side) {
  // The four sides are numbered clockwise.
  return static_cast<WipeMode>((static_cast<int>(side) + 2) % 4);
}

Placement StripOf(const Placement& whole, WipeMode show_side, WipeMode picture_side, double percent,
                  int flip) {
  const auto share = static_cast<float>(percent / 100);
  // The show strip is already as the viewer sees it, but the crop refers to the unflipped picture.
  // With a horizontal flip, the left quarter on screen therefore comes from the fractions 0.75 to
  // 1 of the crop.
  return {
      .show = PartOf(whole.show, StripFractions(show_side, share)),
      .crop = PartOf(whole.crop, Flipped(StripFractions(picture_side, share), kUnitSize, flip))};
}

}  // namespace tavrel
