/*
 * Pairs a source and a target sample format into a libswresample context that is already
 * initialised when handed out.
 */
#pragma once

#include "media/pcm.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// One side of a resampler.
struct SampleFormat {
  AVChannelLayout layout{};
  AVSampleFormat type = AV_SAMPLE_FMT_NONE;
  int rate = 0;
};

inline SampleFormat SampleFormatOf(PcmFormat pcm, AVSampleFormat type = AV_SAMPLE_FMT_S16) {
  SampleFormat format{.type = type, .rate = pcm.sample_rate};
  // Default layouts, such as stereo for 2 channels, own no heap memory, so plain copies suffice.
  av_channel_layout_default(&format.layout, pcm.channels);
  return format;
}

/// Null on failure.
inline ResamplerPtr MakeResampler(SampleFormat from, SampleFormat to) {
  SwrContext* made = nullptr;
  swr_alloc_set_opts2(&made, &to.layout, to.type, to.rate, &from.layout, from.type, from.rate, 0,
                      nullptr);
  ResamplerPtr resampler(made);
  // A failed allocation leaves null, which must not reach swr_init.
  return resampler && swr_init(made) >= 0 ? std::move(resampler) : nullptr;
}

}  // namespace tavrel
