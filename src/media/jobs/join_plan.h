#pragma once

#include <vector>

#include "media/jobs/join.h"

namespace tavrel {

/// What a join will write.
struct JoinPlan {
  /// Those that hold anything. An end of kMaxTime leaves it to the packets where the clip ends.
  std::vector<MediaJoinClip> clips;
  bool has_video = true;
  bool has_audio = true;
  /// The clips' videos were encoded with different settings, so no one header describes them all.
  bool video_headers_differ = false;
  int64_t total_time = 0;
};

/// Measures and compares the clips. Returns kOk or a TavrelJoinError.
int MediaJoinInit(const std::vector<MediaJoinClip>& clips, JoinPlan& plan);

}  // namespace tavrel
