#pragma once

#include <atomic>

namespace tavrel {

/// What an export or a snapshot shares with the threads that watch or stop it.
struct ExportState {
  std::atomic<int> progress = 0;  ///< Per mille of the timeline.
};

}  // namespace tavrel
