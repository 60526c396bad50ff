#pragma once

#include <span>

#include "media/encode/encoder_settings.h"

namespace tavrel {

/// The only rates that the codec's streams can state, or none when it takes any. Such a stream
/// holds no time of its own for a picture: players show one picture a frame at that rate.
std::span<const AVRational> FixedRatesOf(const AVCodec& codec);

/// Opens the video encoder for `container`, at the nearest frame rate and pixel format that it has.
/// Its time base is one frame.
int OpenVideoEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened);

/// Whether the codec copies each picture into frames of its own as it is sent, so that what it is
/// sent may be somebody else's memory.
bool CopiesEachPicture(const AVCodecContext& codec);

/// Opens the audio encoder for `container`, at the nearest sample rate, channel count and bit rate
/// that it takes. Its time base is one sample.
int OpenAudioEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened);

}  // namespace tavrel
