#pragma once

#include "engine/effect/filter_ctx.h"

// What an entry's window, fades and keyframe tracks say about one instant.

namespace tavrel {

inline constexpr int kInvisible = 100;

/// How far the instant lies through the window, 0 to 100. An open window stays at 0.
double WindowProgress(TimeRange window, int64_t time_us);

constexpr bool IsPastWindow(TimeRange window, int64_t time_us) {
  return !window.IsOpen() && time_us > window.end;
}

constexpr bool IsFadeMotion(EffectMotionId motion) {
  return motion == EffectMotionId::FadeIn || motion == EffectMotionId::FadeOut;
}

/// The transparency of a fading motion; for the others, `steady` between the entry's two fades.
int TransparencyAt(const FilterEntry& entry, int64_t time_us, int steady);

/// How far the instant lies through the current period of the shake, 0 to 100.
double ShakeProgress(const FilterEntry& entry, int64_t time_us);

/// The point keyframe that holds at the instant, or null. Points are not interpolated.
const PointKeyframe* GetSlideShowPoint(const FilterEntry& entry, int64_t time_us);

}  // namespace tavrel
