#pragma once

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <cstdint>
#include <span>

#include "media/pcm.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Turns blocks of PCM of any length into frames of an audio encoder's format and frame size.
class SoundConverter {
 public:
  /// `codec` is open, and outlives the converter.
  SoundConverter(PcmFormat input, const AVCodecContext& codec);

  int InitAudioResampler();

  /// Takes whole sample frames.
  int Add(std::span<const int16_t> samples);

  /// Lets out what the resampler holds back, and lets the last frame be a short one.
  int Finish();

  /// kOk with the next frame and its time, 0 when no whole frame is left, or a failure.
  int Take(FramePtr& frame);

 private:
  FramePtr NewSoundFrame(int sample_count) const;
  int Resample(const int16_t* samples, int frame_count);

  PcmFormat input_;
  const AVCodecContext& codec_;
  ResamplerPtr swr_ctx_;
  Owner<AVAudioFifo, av_audio_fifo_free> audio_fifo_;
  int64_t samples_taken_ = 0;
  bool finished_ = false;
};

}  // namespace tavrel
