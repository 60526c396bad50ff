#include "engine/playback/preview.h"

#include <algorithm>
#include <utility>

#include "engine/playback/preview_threads.h"
#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

// A seek to the end or beyond lands this far before it.
constexpr int64_t kEndMargin = 10 * kMillisecond;

void RunPreview(SlideCtx& slide, const PreviewFrameCallback& show,
                const PreviewAudioCallback& play) {
  NameThisThread("tavrel-sound");
  std::jthread video;
  const int result = RunPart(slide, [&] {
    video = std::jthread([&] {
      NameThisThread("tavrel-preview");
      RunPart(slide, [&] { return ThreadPreviewVideo(slide, show); });
    });
    return ThreadPreviewAudio(slide, play);
  });
  if (video.joinable()) video.join();
  {
    const std::lock_guard lock(slide.state_mutex);
    slide.play_state = PlayState::Stopped;
    slide.state_changed.notify_all();
  }
  CatchFailures([&] {
    if (slide.run_error < 0) {
      if (show) show(nullptr);
    } else if (result == kOk && play) {
      play({});
    }
    return kOk;
  });
}

// The caller holds state_mutex.
void RequestSeek(SlideCtx& slide, int64_t time_us) {
  PlaybackState& playback = slide.playback;
  playback.seek_video_req = playback.audio_seek_req = time_us;
  playback.video_seek_done = false;
  playback.current_play_time = time_us;
  playback.clock.Set(time_us);
  slide.state_changed.notify_all();
}

// False when the preview is not live.
bool SwitchTo(SlideCtx& slide, PlayState state) {
  const std::lock_guard lock(slide.state_mutex);
  if (!IsPreviewLive(slide)) return false;
  slide.play_state = state;
  slide.state_changed.notify_all();
  return true;
}

bool IsTimelineEmpty(SlideCtx& slide) {
  const std::lock_guard frame_lock(slide.frame_mutex);
  const std::lock_guard audio_lock(slide.audio_mutex);
  return slide.group_list.empty() && slide.audio_media_list.empty();
}

}  // namespace

int64_t ClampToTimeline(const SlideCtx& slide, int64_t time_us) {
  const int64_t total_time = slide.total_time;
  return std::max<int64_t>(time_us < total_time ? time_us : total_time - kEndMargin, 0);
}

void apiSetPreviewCallback(SlideCtx& slide, PreviewFrameCallback video,
                           PreviewAudioCallback audio) {
  const std::lock_guard lock(slide.frame_mutex);
  slide.cb_video_frame_ui = std::move(video);
  slide.cb_audio_out = std::move(audio);
}

int apiPreviewInit(SlideCtx& slide) {
  if (IsTimelineEmpty(slide)) return Fail(ErrorKind::BadArgument);
  LogDebug("apiPreviewInit IN");
  if (IsPreviewLive(slide)) return kOk;
  apiStopView(slide);
  BeginRun(slide);
  slide.play_state = PlayState::Idle;
  return kOk;
}

int apiPreview(SlideCtx& slide, PlayState state) {
  LogDebug("apiPreview in");
  PreviewFrameCallback show;
  PreviewAudioCallback play;
  {
    const std::lock_guard lock(slide.frame_mutex);
    if (!slide.group_list.empty() && !slide.cb_video_frame_ui) {
      return SetLastError(Fail(ErrorKind::BadArgument));
    }
    show = slide.cb_video_frame_ui;
    play = slide.cb_audio_out;
  }
  apiStopView(slide);
  BeginRun(slide);

  // The threads wait for this lock, so nothing has changed if they cannot be started.
  const std::lock_guard lock(slide.state_mutex);
  PlaybackState& playback = slide.playback;
  playback.thread = std::jthread(RunPreview, std::ref(slide), std::move(show), std::move(play));
  playback.nRefresh = false;
  RequestSeek(slide, ClampToTimeline(slide, std::exchange(playback.start_time, 0)));
  slide.play_state = state;
  return kOk;
}

int apiPrewPause(SlideCtx& slide) {
  LogDebug("apiPrewPause IN");
  SwitchTo(slide, PlayState::Paused);
  return kOk;
}

int apiPrewConintue(SlideCtx& slide) {
  LogDebug("apiPrewConintue IN");
  return SwitchTo(slide, PlayState::Playing) ? kOk : Fail(ErrorKind::BadArgument);
}

int apiStopView(SlideCtx& slide) {
  if (!slide.playback.thread.joinable()) return kOk;
  LogDebug("apiStopView in");
  if (SwitchTo(slide, PlayState::Stopped)) RequestAbort(slide);
  slide.playback.thread.join();
  LogDebug("apiStopView out");
  return kOk;
}

int apiPreviewSeek2(SlideCtx& slide, int64_t time_us, bool precise) {
  const int64_t target = ClampToTimeline(slide, time_us);
  // Every seek is exact to the frame, whichever kind was asked for.
  LogDebug("apiPreviewSeek2 time_start:%ld seek_time:%ld total_time:%ld seek_type:%d", time_us,
           target, slide.total_time.load(), precise);
  const std::lock_guard lock(slide.state_mutex);
  if (IsPreviewLive(slide)) {
    RequestSeek(slide, target);
  } else {
    // The timeline may not have been built yet.
    slide.playback.start_time = std::max<int64_t>(time_us, 0);
    slide.playback.current_play_time = slide.total_time > 0 ? target : slide.playback.start_time;
  }
  return kOk;
}

int apiPrewRefresh(SlideCtx& slide) {
  const std::lock_guard lock(slide.state_mutex);
  if (std::exchange(slide.playback.nRefresh, true)) return 0;
  LogDebug("apiPrewRefresh");
  slide.state_changed.notify_all();
  return kOk;
}

PreviewHold::PreviewHold(SlideCtx& slide) : slide_(slide), edit_lock_(slide.edit_mutex) {
  const std::lock_guard lock(slide.state_mutex);
  slide.playback.held_for_edit = slide.play_state == PlayState::Playing;
  if (slide.playback.held_for_edit) slide.play_state = PlayState::Paused;
}

PreviewHold::~PreviewHold() {
  const std::lock_guard lock(slide_.state_mutex);
  if (std::exchange(slide_.playback.held_for_edit, false) && IsPreviewLive(slide_)) {
    slide_.play_state = PlayState::Playing;
  }
  slide_.playback.nRefresh = true;
  slide_.state_changed.notify_all();
}

}  // namespace tavrel
