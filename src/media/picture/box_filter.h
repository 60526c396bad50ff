#pragma once

#include "media/picture/picture.h"

namespace tavrel {

/// Makes each pixel of `target` the mean of the part of `source` that it covers. Neither is empty,
/// and the target is neither wider nor higher than the source.
void BoxReduce(ConstPixelView source, PixelView target);

/// Rows of bytes, a few to a pixel, that somebody else owns.
template <typename Byte>
struct BasicBytePlane {
  Byte* data = nullptr;
  Size size;
  int stride = 0;
};
using BytePlane = BasicBytePlane<uint8_t>;
using ConstBytePlane = BasicBytePlane<const uint8_t>;

/// BoxReduce for pixels of 1, 2 or 4 bytes: a plane of luma, of interleaved chroma, or B,G,R,A.
void BoxReducePlane(const ConstBytePlane& source, const BytePlane& target, int channels);

}  // namespace tavrel
