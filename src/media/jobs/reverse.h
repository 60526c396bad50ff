#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "media/encode/encoder.h"

namespace tavrel {

inline constexpr double kMaxReverseFps = 30;

/// Writes a range of a video backwards. While it runs, other threads may read `progress` and call
/// StopReverse. A setting of 0 is taken from the source, or is the default.
struct MediaReverseCtx {
  std::string input_path;
  int64_t cut_start = 0;
  int64_t cut_end = 0;
  int max_cache_megabytes = 0;
  std::string output_path;
  Size output_size;
  double fps = 0;
  int video_kbit = 0;
  int encoder_threads = 0;

  std::atomic<double> progress = 0;  ///< 0 to 100.
  std::atomic<bool> abort = false;
  std::mutex encoder_mutex;
  std::weak_ptr<RtmpContext> encoder;  ///< That of the run, for a stop to reach.
};

/// Returns when the file is complete. A stopped job has succeeded too.
int apiMediaReverseEncode(MediaReverseCtx& job);

void StopReverse(MediaReverseCtx& job);

}  // namespace tavrel
