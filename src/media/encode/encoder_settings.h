#pragma once

#include <cstdint>
#include <string>

#include "media/geometry.h"
#include "media/pcm.h"
#include "platform/ffmpeg.h"
#include "platform/pending_file.h"

namespace tavrel {

/// What the stream says its YUV values mean. Left unsaid, players guess by the picture's size. The
/// default is what pushed RGB pictures are converted to.
struct ColorTags {
  AVColorSpace matrix = AVCOL_SPC_SMPTE170M;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
};

/// What an encoder is asked to write. It no longer changes once the encoder has started.
struct EncoderSettings {
  std::string filename;
  InputFiles inputs;      ///< The file is refused when its path leads to one of them.
  int index_reserve = 0;  ///< Above 0 asks for a fast-start file.

  bool video_enabled = false;
  Size out_size{320, 240};
  std::string video_codec;  ///< Empty for H.264, unless the container is not meant for it.
  uint32_t codec_tag = 0;   ///< 0 for the encoder's own.
  double fps = 8;
  int video_bit_rate = 200'000;
  double display_aspect = 0;  ///< 0 for square pixels.
  std::string x264_preset;    ///< "superfast", "veryfast" or "fast"; anything else is the fastest.
  std::string x264_profile;   ///< When set, x264 keeps its own defaults for all else.
  double gop_seconds = -1;    ///< Negative for one second.
  ColorTags colors;
  int threads = 0;  ///< Of the video encoder; 0 leaves the count to the encoder.
  const AVStream* copy_stream = nullptr;  ///< Its packets take the place of encoded pictures.

  bool audio_enabled = false;
  PcmFormat audio_in;
  PcmFormat audio_out{2, 44100};
  std::string audio_codec;  ///< Empty for AAC, unless the container is not meant for it.
  int audio_bit_rate = 16'000;

  /// True when the caller keeps the sound in step with the pictures, as one thread that pushes both
  /// does. Two producer threads clear it: the one that runs ahead then waits for the other.
  bool pace_audio_by_video = true;
};

}  // namespace tavrel
