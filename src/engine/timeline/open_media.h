#pragma once

#include <memory>

#include "engine/slide_ctx.h"
#include "engine/timeline/decoded_media.h"

// Which media items hold decoded data. The caller holds the context's frame_mutex.

namespace tavrel {

/// Whether the item's pictures come out of a file of its own.
bool IsDecodable(const SlideMedia& media);

/// The decoded data of a decodable item, made anew when it has none that fits its settings. The
/// file itself is opened by whoever first asks that for a picture.
const std::shared_ptr<DecodedMedia>& SlideOpenMedia(SlideCtx& slide, SlideMedia& media);

/// Has the item's decoder and pixels released in the background.
void SlideCloseMedia(SlideCtx& slide, SlideMedia& media);

/// Makes `picture` for the time on the item's clock. A failure leaves the path with the context.
int DecodeMedia(SlideCtx& slide, SlideMedia& media, int64_t time_us, KeyedPicture& picture);

}  // namespace tavrel
