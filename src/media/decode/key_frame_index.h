#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {

struct StreamReader;

/// Finds the key frames of a video whose container has no index, on a thread of its own. Times are
/// microseconds from the file's start.
class KeyFrameIndex {
 public:
  explicit KeyFrameIndex(const std::string& path);

  /// The decoding time of the last key frame that is shown at or before `time_us`. Nothing when
  /// there is none, or the scan has not come that far; it never waits for the scan.
  std::optional<int64_t> KeyFrameBefore(int64_t time_us) const;

 private:
  struct KeyFrameNode {
    int64_t shown_us = 0;
    int64_t decoded_us = 0;
  };

  void ThreadKeyFrameIndex(const std::string& path, const std::stop_token& stop);
  void MediaDecoderScanKeyFrames(StreamReader& reader, const std::stop_token& stop);

  mutable std::mutex key_frames_mutex_;  ///< Guards the next two. No lock is taken under it.
  std::vector<KeyFrameNode> key_frames_;
  bool index_done_ = false;
  std::jthread index_thread_;  ///< Last, so that it is stopped and joined first.
};

}  // namespace tavrel
