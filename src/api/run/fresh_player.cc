/*
 * Keeps a thread that wakes every 50 ms, or at once when a run has finished, to end the preview or
 * to redraw a paused one. Other threads leave their requests under mutex_. Where both locks are
 * needed, the project's is taken first.
 */
#include "api/run/fresh_player.h"

#include <utility>

#include "api/model/virtual_video.h"
#include "api/run/preview_control.h"
#include "engine/playback/preview.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr std::chrono::milliseconds kWatchInterval{50};
constexpr int64_t kLongestWaitForFocusMs = 500;

thread_local const FreshPlayer* t_running_player = nullptr;

}  // namespace

void FreshPlayer::Start(VirtualVideo& project) {
  const std::lock_guard lock(mutex_);
  // A player that has been stopped cannot start again, and a second Start keeps the running
  // thread.
  if (fresh_player_stop_ || thread_.joinable()) return;
  thread_ = std::thread(&FreshPlayer::ThreadFreshPlayer, this, std::ref(project));
}

void FreshPlayer::Stop() {
  {
    const std::lock_guard lock(mutex_);
    fresh_player_stop_ = true;
  }
  wake_.notify_all();
  // Joined with mutex_ released, because the thread needs it to wake and see the stop.
  if (thread_.joinable()) thread_.join();
}

bool FreshPlayer::IsThisThread() const { return t_running_player == this; }

void FreshPlayer::RequestRefresh() {
  const std::lock_guard lock(mutex_);
  refresh_request_ms_ = GetLocalClockMs();
}

void FreshPlayer::ReportFinished() {
  const std::lock_guard lock(mutex_);
  finished_ = true;
  wake_.notify_all();
}

bool FreshPlayer::TakeFinished() {
  const std::lock_guard lock(mutex_);
  return std::exchange(finished_, false);
}

void FreshPlayer::ThreadFreshPlayer(VirtualVideo& project) {
  NameThisThread("tavrel-watch");
  t_running_player = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kWatchInterval, [&] { return fresh_player_stop_ || finished_; });
    if (fresh_player_stop_) return;
    const bool finished = finished_;
    // WatchWindow locks mutex_ itself, so holding it here would deadlock.
    lock.unlock();
    CatchFailures([&] {
      finished ? FinishPreview(project) : WatchWindow(project);
      return kOk;
    });
    lock.lock();
  }
}

void FreshPlayer::WatchWindow(VirtualVideo& project) {
  if (!IsLive(project)) return;
  // Only tried, so a long call on the project does not hold up this thread; the next round tries
  // again.
  const std::unique_lock project_lock(project.project_mutex, std::try_to_lock);
  if (!project_lock || !project.preview.window || !IsLive(project)) return;

  const HostWindow& window = *project.preview.window;
  const std::optional<WindowGeometry> geometry = window.Geometry();
  if (!geometry) FailRun(*project.hSlide, Fail(ErrorKind::OpenGl));
  if (project.hSlide->play_state != PlayState::Paused) return;

  // Reached only while paused, so a change made during play shows up in the first round after the
  // pause.
  bool redraw = std::exchange(geometry_, geometry) != geometry;
  const std::lock_guard lock(mutex_);
  // A requested redraw waits for the window to come to the foreground, but no longer than 500 ms
  // after the latest request.
  if (refresh_request_ms_ && (GetLocalClockMs() - *refresh_request_ms_ >= kLongestWaitForFocusMs ||
                              window.IsInForeground())) {
    refresh_request_ms_.reset();
    redraw = true;
  }
  if (redraw && apiPrewRefresh(*project.hSlide) > 0) LogKernel("ThreadFreshPlayer apiPrewRefresh");
}

}  // namespace tavrel
