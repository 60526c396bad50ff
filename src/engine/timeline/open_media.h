#pragma once

#include <memory>
#include <span>

#include "engine/slide_ctx.h"
#include "engine/timeline/decoded_media.h"

// Which media items hold decoded data. The caller holds the context's frame_mutex.

namespace tavrel {

/// Whether the item's pictures come out of a file of its own.
bool IsDecodable(const SlideMedia& media);

/// The decoded data of a decodable item, made anew when it has none that fits its settings. The
/// file itself is opened by whoever first asks that for a picture.
const std::shared_ptr<DecodedMedia>& SlideOpenMedia(SlideCtx& slide, SlideMedia& media);

/// A video on screen, and the time on its clock of the picture that it shows.
struct ShownVideo {
  SlideMedia* media = nullptr;  ///< Never an alias.
  int64_t media_time = 0;
};

/// Gives the videos that show the same picture of one file, decoded alike, one decoder between
/// them, and each that no longer shows the picture of the others a decoder of its own again. Sets
/// `videos_on_screen` to the number of decoders that they need.
void ShareVideoDecoders(SlideCtx& slide, std::span<const ShownVideo> videos);

/// Has the item's decoder and pixels released in the background, unless another item shares them.
void SlideCloseMedia(SlideCtx& slide, SlideMedia& media);

/// Makes `picture` for the time on the item's clock. A failure leaves the path with the context.
int DecodeMedia(SlideCtx& slide, SlideMedia& media, int64_t time_us, KeyedPicture& picture);

}  // namespace tavrel
