/*
 * Derives an element's moving parameters from those of the clip at rest. EntryParams mostly
 * changes where the motion starts and leaves `show_end` alone, so the entry finishes at the clip's
 * resting place. The clip is shown by two elements, one for the entry and one for the time after
 * it, and DuringEntry and AfterEntry divide its fades between them so that the transparency does
 * not jump at the join.
 */
#include "api/build/entry_animation.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/placement.h"
#include "tavrel/clip.h"

namespace tavrel {
namespace {

constexpr int kFullTurn = 360;

EffectParams MoveFrom(EffectParams params, const Rect& show,
                      EffectMotionId motion = EffectMotionId::Move) {
  params.motion = motion;
  params.show_start = show;
  return params;
}

/// A line at one side of the place grows into all of the picture, whose far side comes first.
EffectParams UnrollFrom(const EffectParams& rest, WipeMode side, int flip) {
  constexpr double kLinePercent = 0.1;
  const Placement line = StripOf({.show = rest.show_end, .crop = rest.rt_clip_end}, side,
                                 OppositeSide(side), kLinePercent, flip);
  EffectParams params = MoveFrom(rest, line.show);
  // The crop starts as the same strip as the place; with the whole picture in it, the line would
  // show the picture squashed.
  params.rt_clip_start = line.crop;
  return params;
}

EffectParams WipeFrom(EffectParams params, WipeMode side) {
  params.motion = EffectMotionId::WipeIn;
  params.wipe.mode = side;
  return params;
}

EffectParams Spin(EffectParams params, int from, int to) {
  // Adds to the resting angle: at 30 degrees, clockwise runs from 30 to 390 and anticlockwise from
  // 390 to 30. Both end looking as the clip does at rest.
  params.rotation_start += from;
  params.rotation_end += to;
  return params;
}

Rect DotAtCentre(const Rect& box) {
  constexpr float kRadius = 2;
  // Cut to whole pixels: a box from 100 to 301 has its centre at 200.5, which gives a dot from 198
  // to 202.
  const float x = std::trunc(box.left + box.Width() / 2);
  const float y = std::trunc(box.top + box.Height() / 2);
  return {x - kRadius, y - kRadius, x + kRadius, y + kRadius};
}

/// Takes `time` off the faint end of a fade between the transparencies `faint` and `steady`.
void LeaveOut(int64_t time, int steady, int64_t& length, int& faint) {
  // Must be worked out before `length` changes. Leaving 1 s out of a 4 s fade from 100 to 0 makes
  // it start at 75 and last 3 s. A fade no longer than `time` ends up with length 0, and is never
  // divided by.
  if (length > time) faint -= static_cast<int>((faint - steady) * time / length);
  length = std::max<int64_t>(length - time, 0);
}

}  // namespace

EffectParams EntryParams(int kind, const EffectParams& rest, int flip, Size frame_size) {
  const Rect frame = WholeOf(frame_size);
  const Rect box = rest.show_end;
  const auto [left, top, right, bottom] = box;
  const float half_width = box.Width() / 2;
  const float half_height = box.Height() / 2;
  switch (kind) {
    case TAVREL_ENTRY_SLIDE_FROM_RIGHT:
      // Puts the left edge on the frame's right edge: at 200 in a frame 1280 wide, the box moves
      // by 1080.
      return MoveFrom(rest, Moved(box, frame.right - left, 0));
    case TAVREL_ENTRY_SLIDE_FROM_LEFT:
      return MoveFrom(rest, Moved(box, -right, 0));
    case TAVREL_ENTRY_SLIDE_FROM_BOTTOM:
      return MoveFrom(rest, Moved(box, 0, frame.bottom - top));
    case TAVREL_ENTRY_SLIDE_FROM_TOP:
      return MoveFrom(rest, Moved(box, 0, -bottom));
    case TAVREL_ENTRY_GROW:
      return MoveFrom(rest, DotAtCentre(box), EffectMotionId::MoveGrowing);
    case TAVREL_ENTRY_SHRINK:
      // Half the size is added on every side, so the clip starts at twice its width and height:
      // 200 to 400 becomes 100 to 500.
      return MoveFrom(
          rest, {left - half_width, top - half_height, right + half_width, bottom + half_height});
    case TAVREL_ENTRY_SPIN_CLOCKWISE:
      return Spin(rest, 0, kFullTurn);
    case TAVREL_ENTRY_SPIN_ANTICLOCKWISE:
      return Spin(rest, kFullTurn, 0);
    case TAVREL_ENTRY_WIPE_FROM_LEFT:
      return WipeFrom(rest, WipeMode::Left);
    case TAVREL_ENTRY_WIPE_FROM_RIGHT:
      return WipeFrom(rest, WipeMode::Right);
    case TAVREL_ENTRY_WIPE_FROM_TOP:
      return WipeFrom(rest, WipeMode::Top);
    case TAVREL_ENTRY_WIPE_FROM_BOTTOM:
      return WipeFrom(rest, WipeMode::Bottom);
    case TAVREL_ENTRY_OPEN_SIDEWAYS:
      return WipeFrom(rest, WipeMode::VerticalCentre);
    case TAVREL_ENTRY_OPEN_UP_AND_DOWN:
      return WipeFrom(rest, WipeMode::HorizontalCentre);
    case TAVREL_ENTRY_UNROLL_FROM_LEFT:
      return UnrollFrom(rest, WipeMode::Left, flip);
    case TAVREL_ENTRY_UNROLL_FROM_RIGHT:
      return UnrollFrom(rest, WipeMode::Right, flip);
    case TAVREL_ENTRY_UNROLL_FROM_TOP:
      return UnrollFrom(rest, WipeMode::Top, flip);
    case TAVREL_ENTRY_MIRROR:
      // Starts as a strip one pixel high, half a height below the box: for 100 to 300 that is 400
      // to 401.
      return MoveFrom(rest, {left, bottom + half_height, right, bottom + half_height + 1});
    default:
      return rest;
  }
}

EffectParams DuringEntry(EffectParams rest, int64_t time_after) {
  // The entry's element ends `time_after` before the clip does, so of a 3 s fade-out with 2 s to
  // follow it plays just the first second.
  LeaveOut(time_after, rest.base_transparency, rest.fade_out, rest.transparency_out);
  return rest;
}

EffectParams AfterEntry(EffectParams rest, int64_t entry_time) {
  LeaveOut(entry_time, rest.base_transparency, rest.fade_in, rest.transparency_in);
  return rest;
}

EffectParams MirrorParams(EffectParams rest) {
  // The copy slides out during the entry's own window, while the clip itself moves in.
  rest.motion = EffectMotionId::SlideOut;
  rest.slide_out.mode = WipeMode::Bottom;
  return rest;
}

}  // namespace tavrel
