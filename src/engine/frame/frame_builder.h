#pragma once

#include <optional>
#include <vector>

#include "engine/slide_ctx.h"

// Producing frames. One thread at a time does it, and holds the context's frame_mutex for each of
// these calls. Any time may be asked for in any order; going forward in small steps is the fast
// way. A file that cannot be decoded fails the call that needs it, and leaves its path with the
// context; whether that ends the run is for the caller to say.

namespace tavrel {

/// The time of output frame `index`, and the frame that is on show at a time.
int64_t FrameTime(int64_t index, double fps);
int64_t FrameIndexAt(int64_t time_us, double fps);

/// Prepares for a jump: gives up decoding ahead for the old position, releases what the new one
/// does not need, and positions the media that it does.
int SeekTimeline(SlideCtx& slide, int64_t time_us);

/// Comes before each frame: releases what lies behind `time_us` and has what comes next opened in
/// the background.
void AdvanceTimeline(SlideCtx& slide, int64_t time_us);

/// Only releases what `time_us` and the seconds after it do not need.
void ReleaseMediaAwayFrom(SlideCtx& slide, int64_t time_us);

/// Ends a run: waits for decoding ahead, and releases all decoded data.
void SlideFreeAllGroupListMemory(SlideCtx& slide);

/// Fills `frame`, but for its flags, with the layers of `time_us`.
int PreviewProcessGroupList(SlideCtx& slide, int64_t time_us, FrameList& frame);

// The questions that the frame builder shares with the CPU compositor and the quick snapshot.

/// The instant on the group's own clock, repeats applied; nothing while the group does not show.
std::optional<int64_t> GroupTimeAt(const SlideGroup& group, int64_t time_us);

bool IsOnScreen(const GroupElement& element, int64_t group_time);

/// Whether the group only feeds a blend leaf.
bool IsBlendGroup(const SlideGroup& group);

/// Whether the group is composed by itself, and then placed by its own effect entry.
bool HasOwnEffect(const SlideGroup& group);

/// The picture of an element at an instant, opened and decoded as needed. Without a GPU callback it
/// is B,G,R,A and oriented, and a video larger than the output frame is decoded smaller.
int PictureOfElement(SlideCtx& slide, const SlideGroup& group, const GroupElement& element,
                     int64_t group_time, SourcePicture& picture);

/// The picture that the item holds now; its `picture` is null when it holds none.
SourcePicture CurrentPicture(const SlideMedia& media);

}  // namespace tavrel
