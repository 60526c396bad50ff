#include <algorithm>
#include <utility>

#include "engine/audio/audio_mixer.h"
#include "engine/playback/preview_threads.h"

namespace tavrel {
namespace {

// How far the sound handed out runs ahead of the sound heard. A pause that is shorter than this
// leaves no gap.
constexpr int64_t kAudioLead = 100 * kMillisecond;

enum class Step { Mix, Finish, Quit };

// Waits until the next block is due, or until the last one has been heard and the last frame
// shown.
Step AwaitStep(SlideCtx& slide, AudioMixer& mixer) {
  PlaybackState& playback = slide.playback;
  std::unique_lock lock(slide.state_mutex);
  while (IsPreviewLive(slide)) {
    if (const auto target = std::exchange(playback.audio_seek_req, {})) mixer.Seek(*target);

    if (slide.play_state == PlayState::Paused || !playback.video_seek_done) {
      slide.state_changed.wait(lock);
      continue;
    }
    const bool at_end = mixer.AtEnd();
    if (at_end && playback.clock.sound_end() < slide.total_time) {
      // Sound ends on a sample, which may lie just before the last frame.
      playback.clock.ExtendTo(slide.total_time, PlaybackClock::Wall::now());
      slide.state_changed.notify_all();
    }
    if (at_end && (playback.dispatching_time < slide.total_time || playback.nRefresh)) {
      slide.state_changed.wait(lock);
      continue;
    }
    const auto due = playback.clock.WhenAt(playback.clock.sound_end() - (at_end ? 0 : kAudioLead));
    if (PlaybackClock::Wall::now() < due) {
      slide.state_changed.wait_until(lock, due);
      continue;
    }
    if (!at_end) return Step::Mix;

    playback.current_play_time = slide.total_time.load();
    slide.play_state = PlayState::Stopped;
    slide.state_changed.notify_all();
    return Step::Finish;
  }
  return Step::Quit;
}

// Lets the clock run on to `time_us`. False when a seek or a stop has made the block useless.
bool ExtendClock(SlideCtx& slide, int64_t time_us) {
  PlaybackState& playback = slide.playback;
  const std::lock_guard lock(slide.state_mutex);
  if (playback.audio_seek_req || !IsPreviewLive(slide)) return false;

  const auto now = PlaybackClock::Wall::now();
  playback.clock.ExtendTo(time_us, now);
  if (slide.nClockType == ClockType::Audio && slide.play_state == PlayState::Playing) {
    playback.current_play_time =
        std::max(playback.current_play_time.load(), playback.clock.TimeAt(now));
  }
  slide.state_changed.notify_all();
  return true;
}

// How much of the time before `time_us` is still to be heard.
int64_t TimeUntil(SlideCtx& slide, int64_t time_us) {
  const std::lock_guard lock(slide.state_mutex);
  return std::max<int64_t>(time_us - slide.playback.clock.TimeAt(PlaybackClock::Wall::now()), 0);
}

}  // namespace

int ThreadPreviewAudio(SlideCtx& slide, const PreviewAudioCallback& play) {
  AudioMixer mixer(slide);
  int64_t unplayed = 0;  // The latest stretch of time for which the device was given nothing.
  for (;;) {
    if (const Step step = AwaitStep(slide, mixer); step != Step::Mix) {
      return step == Step::Finish ? kOk : 0;
    }
    const int64_t block_time = mixer.time();
    if (const int result = mixer.MixBlock(); result < 0) return result;
    // The block is empty when the timeline has just shrunk, and must not be taken for its end.
    if (mixer.block().empty() || !ExtendClock(slide, mixer.time())) continue;
    if (!play || !HasAudioItems(slide)) {
      unplayed += mixer.time() - block_time;
      continue;
    }
    // An empty device would play a sound that has just been added at once, ahead of its picture.
    const int64_t wait = std::min(std::exchange(unplayed, 0), TimeUntil(slide, block_time));
    const std::vector<int16_t> silence(mixer.format().FrameAt(wait) * mixer.format().channels);
    if (!silence.empty()) play(silence);
    play(mixer.block());
  }
}

}  // namespace tavrel
