#pragma once

#include "engine/slide_ctx.h"

// The picture that an element places, with what its media item says about it. The caller holds the
// context's frame_mutex.

namespace tavrel {

enum class FrameUse {
  Output,   ///< An export or a snapshot.
  Preview,  ///< The preview picture loader may replace still pictures.
};

/// The picture of an element at an instant, opened and decoded as needed. Without a GPU callback it
/// is B,G,R,A and oriented, and a video larger than the output frame is decoded smaller.
int PictureOfElement(SlideCtx& slide, const SlideGroup& group, const GroupElement& element,
                     int64_t group_time, FrameUse use, SourcePicture& picture);

/// Returns the result of an effect engine, and leaves with the context the path of a grey picture
/// or mask that it could not load.
int NoteFailedPicture(SlideCtx& slide, const FilterCtx& filter, int result);

/// The picture that the item holds now; its `picture` is null when it holds none.
SourcePicture CurrentPicture(const SlideMedia& media);

}  // namespace tavrel
