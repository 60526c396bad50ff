#pragma once

extern "C" {
#include <libavcodec/bsf.h>
}

#include "platform/ffmpeg.h"

// What coded video needs so that a decoder can follow it from one clip into the next.

namespace tavrel {

using PacketFilterPtr = Owner<AVBSFContext, av_bsf_free>;

/// A filter that repeats the video's header at each key frame; null when the codec has no such
/// header. The stream describes the filtered packets from then on.
PacketFilterPtr NewHeaderRepeater(AVStream& video);

/// Filters in place. False for a packet that is damaged.
bool FilterPacket(AVBSFContext& filter, AVPacket& packet);

/// Has a key frame tell the decoder that it does not continue the frames before it.
void MarkAsSplicePoint(const AVCodecParameters& codec, AVPacket& key_frame);

}  // namespace tavrel
