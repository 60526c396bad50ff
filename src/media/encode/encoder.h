#pragma once

#include <memory>
#include <span>
#include <string>

#include "media/pcm.h"
#include "media/picture/picture.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Encodes pictures and PCM into one file. One thread may push pictures while another pushes
/// sound, and any thread may stop it, at any time until it is destroyed.
struct RtmpContext {
  ~RtmpContext();

  double display_aspect = 0;  ///< 0 for square pixels.
  std::string x264_preset;
  std::string x264_profile;
  double gop_seconds = -1;  ///< Negative for one second.
  int index_reserve = 0;    ///< Above 0 asks for a fast-start file.
  bool pace_audio_by_video = true;
};

/// A picture as it is pushed. The planes of a YUV picture are laid out as in Picture.
struct RawFrame {
  KernelPixFmt fmt = KernelPixFmt::None;
  Size size;
  int stride = 0;
  std::span<const uint8_t> data;
};

std::unique_ptr<RtmpContext> apiEncoderCreate();

/// Gives the file a video stream.
void apiEncoderSetInputSize(RtmpContext& encoder, Size size);
void apiEncoderSetOutputSize(RtmpContext& encoder, Size size);
int apiEncoderSetOutputPath(RtmpContext& encoder, const std::string& path);
void apiEncoderSetFps(RtmpContext& encoder, double fps);
void apiEncoderSetVideoBitrate(RtmpContext& encoder, int kbit_per_second);
int apiEncoderSetVideoCodec(RtmpContext& encoder, const std::string& name);
/// Gives the file an audio stream.
void apiEncoderSetAudioInput(RtmpContext& encoder, PcmFormat format);
void apiEncoderSetAudioOutput(RtmpContext& encoder, PcmFormat format);
void apiEncoderSetAudioBitrate(RtmpContext& encoder, int kbit_per_second);
int apiEncoderSetAudioCodec(RtmpContext& encoder, const std::string& name);
void apiEncoderSetEnocdeThreads(RtmpContext& encoder, int count);

/// Creates the file, opens the codecs and starts the writer threads.
int apiEncoderEncode(RtmpContext& encoder);

/// The pushes block while the writers are far behind, and return the writers' failure.
int apiEncoderPushVideo(RtmpContext& encoder, const RawFrame& frame, int64_t time_ms);
int apiEncoderPushAudio(RtmpContext& encoder, std::span<const int16_t> samples);

/// Each producer marks the end of its input, so that the other stream no longer waits for it.
void apiEncodePushVideoTrailer(RtmpContext& encoder);
void apiEncodePushAudioTrailer(RtmpContext& encoder);

/// Releases blocked pushes at once and ignores later ones.
void apiEncoderStop(RtmpContext& encoder);

/// Writes all that was pushed, drains the codecs and finishes the file. Returns the first failure
/// of the whole run. Call it when both producers have ended.
int apiEncoderClose(RtmpContext& encoder);

}  // namespace tavrel
