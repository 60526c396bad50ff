#pragma once

#include "media/encode/encoder_settings.h"

namespace tavrel {

/// Opens the video encoder for `container`, at the nearest frame rate and pixel format that it has.
/// Its time base is one frame.
int OpenVideoEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened);

/// Opens the audio encoder for `container`, at the nearest sample rate, channel count and bit rate
/// that it takes. Its time base is one sample.
int OpenAudioEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened);

}  // namespace tavrel
