#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window.h"

namespace tavrel {

struct VirtualVideo;

/// The project's own thread beside a preview. It watches the window, to have the paused frame
/// redrawn when it changes and the preview ended when it is gone. And it calls the host's finish
/// callback, which can therefore stop, seek or restart the engine's threads.
class FreshPlayer {
 public:
  ~FreshPlayer() { Stop(); }

  /// Starts the thread, unless it runs or was stopped.
  void Start(VirtualVideo& project);
  void Stop();
  bool IsThisThread() const;

  /// Asks for one more redraw once the window has the focus, or half a second has passed: what had
  /// the focus may have been covering it.
  void RequestRefresh();

  /// The preview has played to its end.
  void ReportFinished();

  /// Whether an end was reported that the host has not been told of. It is then forgotten.
  bool TakeFinished();

 private:
  void ThreadFreshPlayer(VirtualVideo& project);
  void WatchWindow(VirtualVideo& project);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool fresh_player_stop_ = false;
  bool finished_ = false;
  std::optional<int64_t> refresh_request_ms_;
  std::optional<WindowGeometry> geometry_;  ///< Only the thread uses it.
  std::thread thread_;
};

}  // namespace tavrel
