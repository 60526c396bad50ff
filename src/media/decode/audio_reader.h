#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "media/input.h"
#include "media/pcm.h"

namespace tavrel {

/// Reads the first audio stream of a file as interleaved 16-bit PCM. Its times count from the
/// file's start, and ranges and seeks are exact to the sample. One thread at a time uses it.
struct AudioReaderCtx {
  std::string path;
  int64_t time_start = 0;
  int64_t time_end = 0;  ///< 0 reads to the end of the file. May be changed before a seek.
  int64_t duration = 0;  ///< Of the whole file.
  PcmFormat source;
  PcmFormat target;  ///< The source's, until AudioSetOutFormat.
};

/// Null when the file has no sound that can be decoded.
std::unique_ptr<AudioReaderCtx> AudioLoad2(const std::string& path, int64_t start_us = 0,
                                           int64_t end_us = 0, int64_t probe_size = kFullProbeSize);

int AudioSetOutFormat(AudioReaderCtx& reader, PcmFormat format);

/// Fills `samples` with whole sample frames and returns how many, or a failure. Fewer than there is
/// room for means that the range or the file has ended.
int AudioGetData(AudioReaderCtx& reader, std::span<int16_t> samples);

int AudioSeek(AudioReaderCtx& reader, int64_t time_us);

}  // namespace tavrel
