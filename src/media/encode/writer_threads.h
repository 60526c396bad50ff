#pragma once

#include "media/encode/encoder.h"

namespace tavrel {

/// Each encodes and writes its stream until the queue is closed and empty, and drains the codec.
int ThreadWriteVideo(RtmpContext& encoder);
int ThreadWriteAudio(RtmpContext& encoder);

/// Writes a packet of `stream` whose times are in `time_base`, and moves the stream's clock.
int WritePacket(OutputFile& file, EncodedStream& stream, AVPacket& packet, AVRational time_base);

}  // namespace tavrel
