#include "engine/frame/timing.h"

#include <algorithm>

#include "engine/timeline/blend_tree.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

// Containers round a duration to the millisecond. An instant this near to it is the next lap's.
constexpr int64_t kLapTolerance = kMillisecond;

int64_t ToSaneTime(double time_us) {
  constexpr auto kLimit = static_cast<double>(kMaxTime);
  return static_cast<int64_t>(std::clamp(time_us, -kLimit, kLimit));
}

int64_t ElementsDuration(const SlideGroup& group) {
  int64_t duration = 0;
  for (const auto& element : group.element_list) {
    duration = std::max(duration, element->timeline.end);
  }
  return duration;
}

int64_t WithinPeriod(const SlideGroup& group, int64_t elapsed) {
  const int64_t period = RepeatPeriod(group);
  return period > 0 ? elapsed % period : elapsed;
}

// A leaf's group shows only while the leaf and all nodes above it do.
bool IsNodeHidden(const BlendNode* node, int64_t time_us) {
  for (; node; node = node->father) {
    if (node->skipped || !node->timeline.Holds(time_us)) return true;
  }
  return false;
}

int64_t CutDuration(const SlideMedia& media) {
  return (media.cut.IsOpen() ? media.duration : media.cut.end) - media.cut.start;
}

}  // namespace

int64_t FrameTime(int64_t index, double fps) {
  return ToSaneTime(static_cast<double>(index) * kSecond / fps);
}

int64_t FrameIndexAt(int64_t time_us, double fps) {
  // Frame times are rounded down, so the quotient may fall just short of the frame's index.
  const int64_t index = ToSaneTime(static_cast<double>(time_us) * fps / kSecond);
  return FrameTime(index + 1, fps) <= time_us ? index + 1 : index;
}

int64_t RepeatPeriod(const SlideGroup& group) { return group.repeat ? ElementsDuration(group) : 0; }

std::optional<int64_t> GroupTimeAt(const SlideGroup& group, int64_t time_us) {
  if (group.skipped || !group.timeline.Holds(time_us)) return std::nullopt;
  // A group from 0 to 0 has no length, and is not an open one.
  if (group.timeline == TimeRange{} && time_us > 0) return std::nullopt;
  if (IsNodeHidden(group.blend_leaf, time_us)) return std::nullopt;
  return WithinPeriod(group, time_us - group.timeline.start);
}

std::optional<int64_t> LinkedImageTime(const SlideGroup& group, double fps) {
  const SlideGroup* linked = group.image_group;
  if (!linked || linked->skipped) return std::nullopt;
  if (group.image_mode == GroupImageMode::Start) return 0;
  const int64_t start = linked->timeline.start;
  const int64_t length =
      linked->timeline.IsOpen() ? ElementsDuration(*linked) : linked->timeline.Length();
  // Any later instant would show the frame that its items have next, which the group never shows.
  const int64_t last_frame = FrameTime(FrameIndexAt(start + length - 1, fps), fps);
  return WithinPeriod(*linked, std::max<int64_t>(last_frame - start, 0));
}

bool IsOnScreen(const GroupElement& element, int64_t group_time) {
  return !element.skipped && element.timeline.Holds(group_time);
}

int64_t MediaTimeAt(const GroupElement& element, int64_t group_time) {
  const SlideMedia& source = SourceOf(*element.hMedia);
  const auto elapsed = static_cast<double>(group_time - element.timeline.start);
  int64_t time = element.media_time_start + ToSaneTime(elapsed * source.speed);

  const int64_t lap = CutDuration(source);
  if ((source.repeat || element.hMedia->repeat) && lap > kLapTolerance) {
    time = (time + kLapTolerance) % lap - kLapTolerance;
  }
  return std::max<int64_t>(time, 0);
}

}  // namespace tavrel
