#include "api/build/entry_animation.h"

#include <cmath>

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

/// A line of the picture grows into all of it.
EffectParams UnrollFrom(const EffectParams& rest, const Rect& show, const Rect& crop) {
  EffectParams params = MoveFrom(rest, show);
  params.rt_clip_start = crop;
  return params;
}

EffectParams WipeFrom(EffectParams params, WipeMode side) {
  params.motion = EffectMotionId::WipeIn;
  params.wipe.mode = side;
  return params;
}

EffectParams Spin(EffectParams params, int from, int to) {
  params.rotation_start += from;
  params.rotation_end += to;
  return params;
}

Rect DotAtCentre(const Rect& box) {
  constexpr float kRadius = 2;
  const float x = std::trunc(box.left + box.Width() / 2);
  const float y = std::trunc(box.top + box.Height() / 2);
  return {x - kRadius, y - kRadius, x + kRadius, y + kRadius};
}

EffectParams MotionOf(int kind, const EffectParams& rest, const Rect& frame) {
  const Rect box = rest.show_end;
  const Rect crop = rest.rt_clip_end;
  const auto [left, top, right, bottom] = box;
  const float half_width = box.Width() / 2;
  const float half_height = box.Height() / 2;
  switch (kind) {
    case TAVREL_ENTRY_SLIDE_FROM_RIGHT:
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
      return UnrollFrom(rest, {left, top, left + 1, bottom},
                        {crop.right - 1, crop.top, crop.right, crop.bottom});
    case TAVREL_ENTRY_UNROLL_FROM_RIGHT:
      return UnrollFrom(rest, {right - 1, top, right, bottom},
                        {crop.left, crop.top, crop.left + 1, crop.bottom});
    case TAVREL_ENTRY_UNROLL_FROM_TOP:
      return UnrollFrom(rest, {left, top, right, top + 1},
                        {crop.left, crop.bottom - 1, crop.right, crop.bottom});
    case TAVREL_ENTRY_MIRROR:
      return MoveFrom(rest, {left, bottom + half_height, right, bottom + half_height + 1});
    default:
      return rest;
  }
}

}  // namespace

EffectParams EntryParams(int kind, const EffectParams& rest, Size frame) {
  EffectParams params = MotionOf(kind, rest, WholeOf(frame));
  params.fade_out = 0;
  return params;
}

EffectParams MirrorParams(const EffectParams& rest) {
  EffectParams params = rest;
  params.motion = EffectMotionId::SlideOut;
  params.slide_out.mode = WipeMode::Bottom;
  params.fade_out = 0;
  return params;
}

EffectParams AfterEntry(EffectParams rest, int64_t entry_time) {
  if (rest.fade_in <= entry_time) {
    rest.fade_in = 0;
    return rest;
  }
  const int64_t faded = (rest.transparency_in - rest.base_transparency) * entry_time / rest.fade_in;
  rest.transparency_in -= static_cast<int>(faded);
  rest.fade_in -= entry_time;
  return rest;
}

}  // namespace tavrel
