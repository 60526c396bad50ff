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
  if (fresh_player_stop_ || thread_.joinable()) return;
  thread_ = std::thread(&FreshPlayer::ThreadFreshPlayer, this, std::ref(project));
}

void FreshPlayer::Stop() {
  {
    const std::lock_guard lock(mutex_);
    fresh_player_stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool FreshPlayer::IsThisThread() const { return t_running_player == this; }

void FreshPlayer::RequestRefresh() {
  const std::lock_guard lock(mutex_);
  refresh_request_ms_ = GetLocalClockMs();
}

void FreshPlayer::ReportFinished(uint64_t run) {
  const std::lock_guard lock(mutex_);
  finished_run_ = run;
  wake_.notify_all();
}

void FreshPlayer::ThreadFreshPlayer(VirtualVideo& project) {
  NameThisThread("tavrel-watch");
  t_running_player = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kWatchInterval, [&] { return fresh_player_stop_ || finished_run_; });
    if (fresh_player_stop_) return;
    const std::optional<uint64_t> finished = std::exchange(finished_run_, std::nullopt);
    lock.unlock();
    CatchFailures([&] {
      finished ? FinishPreview(project, *finished) : WatchWindow(project);
      return kOk;
    });
    lock.lock();
  }
}

void FreshPlayer::WatchWindow(VirtualVideo& project) {
  if (project.hSlide->play_state != PlayState::Paused) return;
  const std::unique_lock project_lock(project.project_mutex, std::try_to_lock);
  if (!project_lock || !project.preview.window) return;

  const HostWindow& window = *project.preview.window;
  const std::optional<WindowGeometry> geometry = window.Geometry();
  bool redraw = std::exchange(geometry_, geometry) != geometry;
  const std::lock_guard lock(mutex_);
  if (refresh_request_ms_ && (GetLocalClockMs() - *refresh_request_ms_ >= kLongestWaitForFocusMs ||
                              window.IsInForeground())) {
    refresh_request_ms_.reset();
    redraw = true;
  }
  if (redraw && apiPrewRefresh(*project.hSlide) > 0) LogKernel("ThreadFreshPlayer apiPrewRefresh");
}

}  // namespace tavrel
