/*
 * Turns an instant and an entry's timing into a percentage, a transparency or a keyframe. Instants
 * are measured from the window's start, so both must be on the same clock. TransparencyAt lets a
 * fade motion run over the whole window, and gives other motions a fade at either end around a
 * steady value. Nothing is kept between calls, so instants may be asked for in any order.
 */
#include "engine/effect/timing.h"

#include <algorithm>

#include "platform/clock.h"

namespace tavrel {
namespace {

// The last frame of a window comes a little before its end, and should still arrive.
constexpr double kNearlyDone = 99.8;
constexpr int64_t kDefaultShakePeriod = 150 * kMillisecond;

// The caller makes sure that `whole` is not 0. The result is not limited to 0 to 100.
double Percent(int64_t part, int64_t whole) {
  return static_cast<double>(part) * 100 / static_cast<double>(whole);
}

int TransparencyBetween(int from, int to, double percent) {
  const double transparency = from + (static_cast<double>(to) - from) * percent / 100;
  return static_cast<int>(std::clamp<double>(transparency, 0, kInvisible));
}

int FadeMotionTransparency(const EffectParams& params, double progress) {
  int from = params.transparency_in;
  int to = params.transparency_out;
  // The far end is the start of a fade-in or the end of a fade-out. A 0 there would leave nothing
  // to fade from or to, so it becomes 100: a FadeIn from 0 to 20 stands at 80 when progress is 25.
  if (int& far_end = params.motion == EffectMotionId::FadeIn ? from : to; far_end == 0) {
    far_end = kInvisible;
  }
  return TransparencyBetween(from, to, progress);
}

}  // namespace

double WindowProgress(TimeRange window, int64_t time_us) {
  if (window.IsOpen() || window.Length() <= 0) return 0;
  // In a window of one second, 997 ms gives 99.7, while 999 ms is rounded up to 100, as is
  // anything past the end.
  const double progress = Percent(time_us - window.start, window.Length());
  return progress >= kNearlyDone ? 100 : progress;
}

int TransparencyAt(const FilterEntry& entry, int64_t time_us, int steady) {
  const EffectParams& params = entry.params;
  const TimeRange window = entry.window;
  if (IsFadeMotion(params.motion)) {
    return FadeMotionTransparency(params, WindowProgress(window, time_us));
  }
  // Tested before the fade-out, so the fade-in wins where the two overlap.
  if (const int64_t elapsed = time_us - window.start;
      params.fade_in > 0 && elapsed <= params.fade_in) {
    return TransparencyBetween(params.transparency_in, steady, Percent(elapsed, params.fade_in));
  }
  if (const int64_t left = window.end - time_us;
      !window.IsOpen() && params.fade_out > 0 && left <= params.fade_out) {
    // Counts back from the end in whole percents: with 100 of 300 ms left this is 33, and a fade
    // from 0 to 100 stands at 67.
    const int64_t whole_percent = left * 100 / params.fade_out;
    return TransparencyBetween(params.transparency_out, steady, static_cast<double>(whole_percent));
  }
  return std::clamp(steady, 0, kInvisible);
}

double ShakeProgress(const FilterEntry& entry, int64_t time_us) {
  const int64_t period =
      entry.params.shake.period > 0 ? entry.params.shake.period : kDefaultShakePeriod;
  // With the default period, 400 ms after the start is 100 ms into the third period, about 66.7.
  return Percent((time_us - entry.window.start) % period, period);
}

const PointKeyframe* GetSlideShowPoint(const FilterEntry& entry, int64_t time_us) {
  const std::vector<PointKeyframe>& track = entry.params.point_track;
  // Cut to the whole millisecond, so 1,234,567 is looked up as 1,234,000.
  const int64_t time = (time_us - entry.window.start) / kMillisecond * kMillisecond;
  // A lone keyframe with a time holds up to that time, not from it on.
  if (track.size() == 1) return track[0].time == 0 || time <= track[0].time ? &track[0] : nullptr;

  const PointKeyframe* current = nullptr;
  // The track must be sorted by time, as the search stops at the first later keyframe. Of several
  // with the same time, the last one holds.
  for (const PointKeyframe& keyframe : track) {
    if (keyframe.time > time) break;
    current = &keyframe;
  }
  return current;
}

}  // namespace tavrel
