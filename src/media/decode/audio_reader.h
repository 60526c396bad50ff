#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/decode/audio_source.h"
#include "media/input.h"
#include "media/pcm.h"

namespace tavrel {

/// Reads the first audio stream of a file as interleaved 16-bit PCM. Its times count from the
/// file's start, and ranges and seeks are exact to the sample. Where the sound begins late or has a
/// gap, it gives silence. One thread at a time uses it.
struct AudioReaderCtx {
  std::string path;
  int64_t time_start = 0;
  int64_t time_end = 0;  ///< 0 reads to the end of the file. May be changed before a seek.
  int64_t duration = 0;  ///< Of the whole file.
  PcmFormat source;
  PcmFormat target;  ///< The source's, until AudioSetOutFormat.

  AudioSource decoder;
  int64_t seek_time = 0;  ///< Where the delivery last began.
  int64_t position = 0;   ///< The next sample frame to deliver, at the target's rate.

  /// One resampler serves a stretch of sound that has one format and no gap. Null between two.
  ResamplerPtr swr_ctx;
  FramePtr swr_format;  ///< No samples: the format that `swr_ctx` takes.
  int64_t swr_end = 0;  ///< The position, at that rate, after the samples that it was last given.
  std::vector<int16_t> audio_buf;  ///< What it last gave: the sample frames of the next two.
  int64_t buffer_start = 0;
  int64_t buffer_end = 0;
};

/// Null when the file has no sound that can be decoded.
std::unique_ptr<AudioReaderCtx> AudioLoad2(const std::string& path, int64_t start_us = 0,
                                           int64_t end_us = 0, int64_t probe_size = kFullProbeSize);

/// 1 to kMaxChannels channels. The reader stays at the time where it is.
int AudioSetOutFormat(AudioReaderCtx& reader, PcmFormat format);

/// Fills `samples` with whole sample frames and returns how many, or a failure. Fewer than there is
/// room for means that the range or the file has ended.
int AudioGetData(AudioReaderCtx& reader, std::span<int16_t> samples);

int AudioSeek(AudioReaderCtx& reader, int64_t time_us);

}  // namespace tavrel
