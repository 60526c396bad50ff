/*
 * Keeps what the threads of one editor share in step: the timeline's length, the state of the
 * current run and the settings. A run begins by clearing the stop request and the last failure; a
 * thread that fails records its failure and asks the others to end, and state_changed wakes those
 * that wait. Setters check a value before they store it, so a refused one leaves the old setting.
 * Where locks are nested, the order is frame_mutex, audio_mutex, state_mutex.
 */
#include "engine/slide_ctx.h"

#include <algorithm>
#include <cmath>

#include "engine/playback/preview.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr double kMinFps = 1;
constexpr double kMaxGifFps = 60;
constexpr int kMaxAudioBitrate = 644'000;
constexpr int kMaxSampleRate = 48'000;
constexpr size_t kMaxVideoCodecName = 63;
constexpr size_t kMaxVideoProfileName = 31;
constexpr size_t kMaxAudioCodecName = 51;

// Looks at each record, because list order is not order in time. An empty list gives 0, and an end
// of 0 or less never raises the result.
template <typename List>
int64_t SlideGetTotalTime(const List& list) {
  int64_t end = 0;
  for (const auto& record : list) end = std::max(end, record->timeline.end);
  return end;
}

// The length is counted in bytes, and a text of exactly `max_length` is still accepted.
int SetText(std::string& setting, const std::string& text, size_t max_length) {
  if (text.size() > max_length) return Fail(ErrorKind::BadArgument);
  setting = text;
  return kOk;
}

// Preview and GIF share this one rate, so the later call wins. A frame is built under frame_mutex
// and reads the rate to find the time of the next one, so it must not change midway.
int SetFps(SlideCtx& slide, double fps) {
  const std::lock_guard lock(slide.frame_mutex);
  slide.fps = fps;
  return kOk;
}

}  // namespace

// The threads are ended in the body, because the members they use, mutexes included, are destroyed
// as soon as it returns.
SlideCtx::~SlideCtx() {
  LogDebug("apiCloseMediaEditor IN handle:%p\n", static_cast<void*>(this));
  apiStopView(*this);
  decode_ahead.Finish();
  LogDebug("apiCloseMediaEditor OUT \r\n");
}

std::unique_ptr<SlideCtx> apiCreateSlide() { return std::make_unique<SlideCtx>(); }

// With groups up to 5 s and sound up to 8 s, the total is 8 s and the clock type is Audio. Equal
// ends give Video.
void UpdateTotalTime(SlideCtx& slide) {
  const std::lock_guard frame_lock(slide.frame_mutex);
  const std::lock_guard audio_lock(slide.audio_mutex);
  const int64_t video_end = SlideGetTotalTime(slide.group_list);
  const int64_t audio_end = SlideGetTotalTime(slide.audio_media_list);
  // A thread that compares its position with total_time holds this mutex until it waits, so the
  // new length cannot slip in between and its wake-up be lost.
  const std::lock_guard state_lock(slide.state_mutex);
  slide.total_time = std::max(video_end, audio_end);
  slide.nClockType = audio_end > video_end ? ClockType::Audio : ClockType::Video;
  slide.state_changed.notify_all();
}

// Belongs before the start of the run's threads, since it would also wipe out a stop or a failure
// that came from them.
void BeginRun(SlideCtx& slide) {
  const std::lock_guard lock(slide.state_mutex);
  slide.abort_request = false;
  slide.run_error = 0;
  slide.szFailedMediaPath.clear();
}

void RequestAbort(SlideCtx& slide) {
  const std::lock_guard lock(slide.state_mutex);
  // Tested before abort_request is set: from then on IsPreviewLive is false, and the state would
  // stay Playing. An idle or stopped context keeps its state.
  if (IsPreviewLive(slide)) slide.play_state = PlayState::Stopped;
  slide.abort_request = true;
  slide.state_changed.notify_all();
}

int FailRun(SlideCtx& slide, int failure) {
  int none = 0;
  // Swaps only while run_error is still 0, so of two threads that fail together one is recorded
  // and the other's failure is merely returned.
  const bool first = slide.run_error.compare_exchange_strong(none, failure);
  RequestAbort(slide);
  // Last, so that a host which reads it finds the run ended.
  if (first) SetLastError(failure);
  return failure;
}

void SetFailedMediaPath(SlideCtx& slide, const std::string& path) {
  const std::lock_guard lock(slide.state_mutex);
  slide.szFailedMediaPath = path;
}

// Returns a copy, as another thread may replace the string once the lock is gone.
std::string FailedMediaPath(SlideCtx& slide) {
  const std::lock_guard lock(slide.state_mutex);
  return slide.szFailedMediaPath;
}

int apiSetFrameSize(SlideCtx& slide, Size size) {
  if (IsEmpty(size)) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetFrameSize width:%d, height:%d", size.width, size.height);
  const std::lock_guard lock(slide.frame_mutex);
  slide.size = size;
  return kOk;
}

int apiSetFrameAppendBlackSize(SlideCtx& slide, Borders borders) {
  const auto [left, top, right, bottom] = borders;
  if (std::min({left, top, right, bottom}) < 0) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetFrameAppendBlackSize %d %d %d %d", left, top, right, bottom);
  slide.output.black = borders;
  return kOk;
}

int apiSetPreviewFps(SlideCtx& slide, double fps) {
  // NaN must be stopped here: NaN < 1 is false, so it would be stored as the rate.
  if (!std::isfinite(fps)) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetPreviewFps fps:%.3f \r\n", fps);
  return SetFps(slide, fps < kMinFps ? kDefaultFps : fps);
}

int apiSetGifFps(SlideCtx& slide, double fps) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(fps >= kMinFps && fps <= kMaxGifFps)) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetGifFps fps:%.3f \n", fps);
  return SetFps(slide, fps);
}

int apiSetVideoCodec(SlideCtx& slide, const std::string& name) {
  LogDebug("apiSetVideoCodec vcodec:%s\n", name.c_str());
  return SetText(slide.output.vcodec, name, kMaxVideoCodecName);
}

int apiSetVideoProfile(SlideCtx& slide, const std::string& profile) {
  return SetText(slide.output.video_profile, profile, kMaxVideoProfileName);
}

int apiSetAudioCodec(SlideCtx& slide, const std::string& name) {
  LogDebug("apiSetAudioCodec szCodec:%s\n", name.c_str());
  return SetText(slide.output.acodec, name, kMaxAudioCodecName);
}

// OutputSettings takes 0 for the default, but 0 is refused here, so this call cannot bring the
// default back.
int apiSetAudioBitrate(SlideCtx& slide, int bits_per_second) {
  if (bits_per_second < 1 || bits_per_second > kMaxAudioBitrate) {
    return Fail(ErrorKind::BadArgument);
  }
  LogDebug("apiSetAudioBitrate :%d", bits_per_second);
  slide.output.audio_bitrate = bits_per_second;
  return kOk;
}

int apiSetAudioChannels(SlideCtx& slide, int channels) {
  if (channels < 1 || channels > kMaxChannels) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetAudioChannels :%d", channels);
  const std::lock_guard lock(slide.audio_mutex);
  slide.audio_format.channels = channels;
  return kOk;
}

int apiSetAudioSamples(SlideCtx& slide, int sample_rate) {
  if (sample_rate < 1 || sample_rate > kMaxSampleRate) return Fail(ErrorKind::BadArgument);
  LogDebug("apiSetAudioSamples :%d", sample_rate);
  const std::lock_guard lock(slide.audio_mutex);
  slide.audio_format.sample_rate = sample_rate;
  return kOk;
}

}  // namespace tavrel
