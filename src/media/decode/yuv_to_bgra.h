#pragma once

#include "platform/ffmpeg.h"
#include "platform/vectors.h"

namespace tavrel {

/// Whether YuvToBgra takes the frame: planar 4:2:0 of 8 bits, in either range, with alpha or not.
bool YuvToBgraTakes(const AVFrame& frame);

/// Converts `from` into B,G,R,A of its size by the matrix and range that it names, each component
/// within half a level and 0.03 of the matrix's own result. Each chroma sample serves its
/// two by two pixels, so that taking the means of those blocks back gives it again. Alpha is kept,
/// straight, and is opaque where the frame has none.
void YuvToBgra(const AVFrame& from, AVFrame& to, Vectors vectors = Vectors::Widest);

}  // namespace tavrel
