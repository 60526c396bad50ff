#pragma once

#include "media/encode/encoder.h"

namespace tavrel {

/// Each encodes and writes its stream until the queue is closed and empty, and drains the codec.
int ThreadWriteVideo(RtmpContext& encoder);
int ThreadWriteAudio(RtmpContext& encoder);

}  // namespace tavrel
