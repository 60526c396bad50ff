#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

struct MediaJoinClip {
  std::string path;
  int64_t time_start = 0;  ///< From the file's start, or from its first picture (see SoundLead).
  int64_t time_end = 0;    ///< 0 for the end.
};

/// Joins clips by copying their packets. Other threads may use `progress` and `stop`.
struct MediaJoinCtx {
  std::vector<MediaJoinClip> clips;
  std::atomic<int> progress = 0;
  std::atomic<bool> stop = false;
};

/// Returns kOk or a TavrelJoinError.
int RunJoin(MediaJoinCtx& join, const std::string& output_path);

}  // namespace tavrel
