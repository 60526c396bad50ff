#pragma once

#include "media/picture/picture.h"

namespace tavrel {

/// Makes each pixel of `target` the mean of the part of `source` that it covers. Neither is empty,
/// and the target is neither wider nor higher than the source.
void BoxReduce(ConstPixelView source, PixelView target);

}  // namespace tavrel
