#pragma once

#include <atomic>
#include <mutex>

namespace tavrel {

/// What an export or a snapshot shares with the threads that watch or stop it.
struct ExportState {
  static constexpr int kDone = 1000;

  std::atomic<int> progress = 0;     ///< Per mille of the timeline.
  std::atomic<bool> on_cpu = false;  ///< The CPU compositor is at work.

  /// Held for the whole of an export or a snapshot, outside the context's other locks: they share
  /// the one render callback.
  std::mutex job_mutex;
  std::atomic<bool> snapshot_stopped = false;
};

}  // namespace tavrel
