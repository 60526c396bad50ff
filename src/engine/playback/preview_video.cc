#include <algorithm>
#include <utility>

#include "engine/frame/frame_builder.h"
#include "engine/frame/playhead.h"
#include "engine/playback/decode_lanes.h"
#include "engine/playback/preview_threads.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// Late frames are shown without waiting until the picture is on time again. Only when it lags by
// more than this, or by half as much this close to the end, are frames left out.
constexpr int64_t kMaxLag = 500 * kMillisecond;
constexpr int64_t kMinLengthForCatchUp = kSecond;
// How many frames the videos are decoded ahead of the one being built while the preview plays. With
// the frames that the codecs' own threads hold, that is about 150 ms in which a decoder may be
// late.
constexpr int kFramesDecodedAhead = 3;

bool MustCatchUp(int64_t frame_time, int64_t clock_time, int64_t total_time) {
  const bool near_end = total_time - frame_time < kMaxLag;
  return total_time > kMinLengthForCatchUp &&
         clock_time - frame_time > (near_end ? kMaxLag / 2 : kMaxLag);
}

// Builds each frame ahead of its time, so that only the hand-off waits.
class VideoPlayer {
 public:
  VideoPlayer(SlideCtx& slide, const PreviewFrameCallback& show)
      : slide_(slide), playback_(slide.playback), show_(show) {}

  int Run() {
    std::unique_lock lock(slide_.state_mutex);
    while (IsPreviewLive(slide_)) {
      if (const int result = Step(lock); result < 0) return result;
    }
    return kOk;
  }

 private:
  struct Frame {
    FrameList list;
    int64_t next_time = 0;
    bool has_groups = false;
    bool refreshed = false;
  };

  // On state_mutex. Each step holds it but for building, showing and waiting.
  using Lock = std::unique_lock<std::mutex>;

  template <typename Read>
  int WithTimeline(const Read& read) {
    const std::lock_guard edit_lock(slide_.edit_mutex);
    const std::lock_guard frame_lock(slide_.frame_mutex);
    return read();
  }

  // Going back to the frame on screen for each edit would cost a seek in every video.
  bool IsPaused() const {
    return slide_.play_state == PlayState::Paused && !playback_.held_for_edit;
  }

  int Step(Lock& lock) {
    if (const auto target = std::exchange(playback_.seek_video_req, {})) return Seek(lock, *target);
    return IsPaused() ? StayPaused(lock) : Play(lock);
  }

  // An item may ask to be seen before the rest of its frame has been opened. A failure here comes
  // again with the whole frame.
  void ShowFirstFrame(Lock& lock, int64_t time) {
    lock.unlock();
    FrameList frame{.flags = kFrameRebuilt};
    const int built = WithTimeline([&] { return PreviewFirstFrame(slide_, time, frame); });
    if (built > 0) show_(&frame);
    lock.lock();
  }

  int Seek(Lock& lock, int64_t time) {
    LogDebug("ThreadPreviewVideo Seeking:%ld", time);
    lanes_.Stop();  // Their frames would only hold up those of the new position.
    if (show_) ShowFirstFrame(lock, time);
    Frame frame;
    if (const int result = Build(lock, time, /*jump=*/true, frame); result < 0) return result;
    frame.list.flags |= kFrameRebuilt;
    if (const int result = Show(lock, std::move(frame)); result < 0) return result;
    playback_.video_seek_done = !playback_.seek_video_req;
    return kOk;
  }

  int StayPaused(Lock& lock) {
    built_.reset();  // The timeline is edited in pauses.
    if (playback_.nRefresh) return Refresh(lock);
    // The renderer was free to drop the frame that now stays on screen.
    if (shown_.list.flags == 0) return Show(lock, shown_);
    slide_.state_changed.wait(lock);
    return kOk;
  }

  int Refresh(Lock& lock) {
    LogDebug("ThreadPreviewVideo PAUSE nRefresh TURE");
    // A frame that cannot be built now leaves the old one, and the host time to repair it.
    Frame frame;
    if (Build(lock, shown_.list.pts, /*jump=*/false, frame) < 0) return kOk;
    return Show(lock, std::move(frame));
  }

  int Play(Lock& lock) {
    const int64_t time = playback_.dispatching_time;
    if (time >= slide_.total_time) {
      built_.reset();
      // The last picture stays in the window, and must not be one of what has been deleted.
      if (playback_.nRefresh) return Refresh(lock);
      slide_.state_changed.wait(lock);
      return kOk;
    }
    if (!built_) return BuildNext(lock);

    // A frame that is due goes before a refresh, or a stream of edits would starve the picture.
    const bool has_sound = time <= playback_.clock.sound_end();
    const auto due = playback_.clock.WhenAt(time);
    if (has_sound && PlaybackClock::Wall::now() >= due) {
      playback_.current_play_time = std::max(playback_.current_play_time.load(), time);
      return Show(lock, std::move(*built_));
    }
    if (playback_.nRefresh) return BuildAhead(lock, /*jump=*/false);
    if (has_sound) {
      slide_.state_changed.wait_until(lock, due);
    } else {
      slide_.state_changed.wait(lock);
    }
    return kOk;
  }

  int BuildNext(Lock& lock) {
    const int64_t clock_time = playback_.clock.TimeAt(PlaybackClock::Wall::now());
    const int64_t target = ClampToTimeline(slide_, clock_time);
    const bool jump = target > playback_.dispatching_time &&
                      MustCatchUp(playback_.dispatching_time, clock_time, slide_.total_time);
    if (jump) {
      LogDebug("ThreadPreviewVideo nCatchTime:%ld audio:%ld", target, clock_time);
      playback_.dispatching_time = target;
    }
    return BuildAhead(lock, jump);
  }

  int BuildAhead(Lock& lock, bool jump) {
    Frame frame;
    const int result = Build(lock, playback_.dispatching_time, jump, frame);
    if (result > 0) built_ = std::move(frame);
    return result;
  }

  int Build(Lock& lock, int64_t time, bool jump, Frame& frame) {
    built_.reset();
    frame.refreshed = std::exchange(playback_.nRefresh, false);
    const bool playing = !IsPaused();
    lock.unlock();
    const int result = WithTimeline([&] {
      const int built = BuildLayers(time, jump, frame);
      lanes_.Plan(playing && built >= 0 && show_
                      ? VideoFramesAhead(slide_, time, kFramesDecodedAhead)
                      : std::vector<FramesAhead>{});
      return built;
    });
    lock.lock();
    slide_.state_changed.notify_all();  // The end of the timeline waits for a refresh.
    if (result < 0) {
      LogError("PreviewProcessGroupList failed! ret:0x%.8x", result);
      return result;
    }
    frame.list.pts = time;
    frame.list.flags = frame.refreshed ? kFrameRebuilt : 0;
    return kOk;
  }

  int BuildLayers(int64_t time, bool jump, Frame& frame) {
    frame.next_time = std::max(FrameTime(FrameIndexAt(time, slide_.fps) + 1, slide_.fps), time + 1);
    frame.has_groups = !slide_.group_list.empty();
    if (!show_) return kOk;
    if (jump) PreviewProSeekGroupList(slide_, time);
    AdvanceTimeline(slide_, time);
    return PreviewProcessGroupList(slide_, time, FrameUse::Preview, frame.list);
  }

  int Show(Lock& lock, Frame frame) {
    // Sound alone shows nothing, but the picture of the last group must not stay behind.
    const bool wanted = show_ && (frame.has_groups || shown_.has_groups || frame.refreshed);
    shown_ = std::move(frame);
    built_.reset();
    if (IsPaused() || shown_.next_time >= slide_.total_time) {
      shown_.list.flags |= kFrameMustShow;
    }
    lock.unlock();
    const int result = wanted ? show_(&shown_.list) : kOk;
    lock.lock();
    if (result < 0) LogError("cb_video_frame_ui end render_failed:%d", result);
    playback_.dispatching_time = shown_.next_time;
    slide_.state_changed.notify_all();
    return result;
  }

  SlideCtx& slide_;
  PlaybackState& playback_;
  const PreviewFrameCallback& show_;
  std::optional<Frame> built_;  // The frame of `dispatching_time`, until it is due.
  Frame shown_;
  DecodeLanes lanes_;
};

}  // namespace

int ThreadPreviewVideo(SlideCtx& slide, const PreviewFrameCallback& show) {
  LogDebug("ThreadPreviewVideo in");
  const int result = CatchFailures([&] { return VideoPlayer(slide, show).Run(); });
  const std::lock_guard lock(slide.frame_mutex);
  SlideFreeAllGroupListMemory(slide);
  LogDebug("ThreadPreviewVideo over! error:%d", std::min(result, 0));
  return result;
}

}  // namespace tavrel
