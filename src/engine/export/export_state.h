#pragma once

#include <atomic>

namespace tavrel {

/// What an export or a snapshot shares with the threads that watch or stop it.
struct ExportState {
  static constexpr int kDone = 1000;

  std::atomic<int> progress = 0;      ///< Per mille of the timeline.
  std::atomic<bool> on_cpu = false;   ///< The CPU compositor is at work.
  std::atomic<bool> writing = false;  ///< An export's frames are being made.
  std::atomic<bool> snapshot_stopped = false;
};

}  // namespace tavrel
