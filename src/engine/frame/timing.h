#pragma once

#include <cstdint>
#include <optional>

#include "engine/timeline/slide_group.h"

// From the timeline's clock to a group's, and from there to an item's.

namespace tavrel {

/// The time of output frame `index`, and the frame that is on show at a time.
int64_t FrameTime(int64_t index, double fps);
int64_t FrameIndexAt(int64_t time_us, double fps);

/// The instant on the group's own clock, repeats applied; nothing while the group does not show.
std::optional<int64_t> GroupTimeAt(const SlideGroup& group, int64_t time_us);

bool IsOnScreen(const GroupElement& element, int64_t group_time);

/// After how long the group's elements start again; 0 when they do not.
int64_t RepeatPeriod(const SlideGroup& group);

/// The instant, on the linked group's clock, whose picture `group` shows; nothing without a link.
/// For the linked group's end, that is its last output frame at `fps`.
std::optional<int64_t> LinkedImageTime(const SlideGroup& group, double fps);

/// Where the element's item is at that instant, from the start of its cut. Past the end of an item
/// that does not repeat it runs on, and the decoders hold the last picture.
int64_t MediaTimeAt(const GroupElement& element, int64_t group_time);

}  // namespace tavrel
