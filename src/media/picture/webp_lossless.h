#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "media/geometry.h"
#include "platform/ffmpeg.h"

// Our own decoder of lossless WebP pictures, which hands their rows over as they come out. Its back
// references reach at most 1048456 pixels back, so it keeps a ring of 2^21 coded pixels and a row
// for each transform, whatever the picture's size; libwebp's own decoder keeps every pixel. It
// gives the same pixels as libwebp, damage included: what one refuses, so does the other.

namespace tavrel {

/// The size that a lossless WebP bitstream (the payload of its VP8L chunk) declares; nothing when
/// it does not begin as one.
std::optional<Size> LosslessWebpSize(std::span<const uint8_t> bitstream);

/// Decodes `bitstream`, handing each row to `row`, from the top down, as B,G,R,A with straight
/// alpha. False for a damaged bitstream, which may be found after some rows were handed over.
bool DecodeLosslessWebpRows(std::span<const uint8_t> bitstream,
                            const std::function<void(const uint8_t* row)>& row);

/// The picture of `bitstream`, shrunk by `factor` as it is decoded: each pixel the alpha-weighted
/// mean of the block of `factor` x `factor` pixels that it covers. B,G,R,A; null when damaged.
FramePtr DecodeLosslessWebpShrunk(std::span<const uint8_t> bitstream, int factor);

}  // namespace tavrel
