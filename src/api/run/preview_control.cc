/*
 * Takes a project's preview from a window to running playback and back to rest, with its state in
 * project.preview. SetPreviewWindow fits the picture, InitPreview makes the renderer and sound
 * device and gives the engine its callbacks, and StartPreview builds the project and sets the
 * engine going. Frames and sound then arrive through ShowFrame and callback_preview_audio. The end
 * of the sound is reported to fresh_player, and FinishPreview passes it on to the host.
 */
#include "api/run/preview_control.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "api/build/editing.h"
#include "api/build/project_builder.h"
#include "engine/playback/preview.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr PcmFormat kWaveFormat{2, 44100};

/// A callback that takes longer may be waiting for the very thread that waits for it.
constexpr std::chrono::seconds kLongestWaitForCallback{2};

// Clears the lowest bit of each side and keeps at least 2: 641 by 1 becomes 640 by 2.
std::optional<Size> EvenClientSize(const HostWindow& window) {
  const std::optional<WindowGeometry> geometry = window.Geometry();
  if (!geometry) return std::nullopt;
  return Size{std::max(geometry->width & ~1, 2), std::max(geometry->height & ~1, 2)};
}

int RoundUpToEven(float length) { return std::max((static_cast<int>(length) + 1) & ~1, 2); }

// Keeps one side of the box and shortens the other: at a ratio of 1.5, 1280 by 720 gives 1080 by
// 720, and 720 by 1280 gives 720 by 480. The new side is cut to a whole number before an odd one
// goes up by 1, so it cannot outgrow an even box.
Size FitRatio(Size box, float ratio) {
  const Rect whole = WholeOf(box);
  if (whole.Width() / whole.Height() > ratio) {
    return {RoundUpToEven(whole.Height() * ratio), box.height};
  }
  return {box.width, RoundUpToEven(whole.Width() / ratio)};
}

int ShowFrame(PreviewState& preview, const FrameList* frame) {
  if (!frame || !preview.preview_gl) return kOk;
  return apiOpenGLPreviewRenderFrame(preview.preview_gl->gl(), *frame);
}

// An empty span marks the end of the sound. It is reported without a device too, or a preview on a
// machine without sound would not finish.
void callback_preview_audio(PreviewState& preview, std::span<const int16_t> samples) {
  if (!samples.empty()) {
    if (preview.wave_out) apiWriteAudioDevice(*preview.wave_out, samples);
    return;
  }
  if (preview.wave_out) apiFlushAudioDevice(*preview.wave_out);
  preview.fresh_player.ReportFinished();
}

void OpenSoundDevice(PreviewState& preview) {
  auto device = std::make_unique<WaveOutCtx>();
  device->volume = preview.volume;
  if (apiOpenAudioDecive(*device, kWaveFormat.channels, kWaveFormat.sample_rate) > 0) {
    preview.wave_out = std::move(device);
  }
}

void DropQueuedSound(PreviewState& preview) {
  if (preview.wave_out) apiResetAudioDevice(*preview.wave_out);
}

bool HasWindow(const PreviewState& preview) {
  if (preview.preview_gl && IsWindowGone(preview.preview_gl->gl())) return false;
  return preview.window && preview.window->Geometry();
}

bool CanStart(const VirtualVideo& project) {
  const PreviewState& preview = project.preview;
  return preview.window ? preview.initialised && HasWindow(preview) : !project.pAudioList.empty();
}

/// Starts from the cue. No preview is live.
int StartEngine(VirtualVideo& project, PlayState state) {
  SlideCtx& slide = *project.hSlide;
  if (const int result = BuildProject(project); result < 0) return result;
  if (const int result = SetMixFormat(slide, kWaveFormat); result < 0) return result;
  if (const int result = apiPreviewInit(slide); result < 0) return result;
  project.preview.fresh_player.Start(project);
  // The seek comes before apiPreview, so that the run starts at the cue. The cue holds a time
  // alone, hence a precise seek whatever SeekPreview was asked for.
  if (project.preview.cue) apiPreviewSeek2(slide, *project.preview.cue, /*precise=*/true);
  return apiPreview(slide, state);
}

}  // namespace

// An id of 0, a window without geometry or a ratio not above 0 fails before anything changes. The
// window already in use keeps its renderer.
int SetPreviewWindow(VirtualVideo& project, WindowId id) {
  std::unique_ptr<HostWindow> window = id ? HostWindow::Open(id) : nullptr;
  const std::optional<Size> client = window ? EvenClientSize(*window) : std::nullopt;
  if (!client || project.display_ratio <= 0) return Fail(ErrorKind::BadArgument);

  PreviewState& preview = project.preview;
  // The server may give a new window the id of one that is gone.
  if (!HasWindow(preview) || preview.window->id() != id) {
    // The engine draws through preview_gl, so it stops before the renderer goes. With initialised
    // false, the next InitPreview makes a new one.
    StopPreview(project);
    preview.preview_gl.reset();
    preview.initialised = false;
  }
  preview.window = std::move(window);
  return SetPictureSize(project, FitRatio(*client, project.display_ratio));
}

int InitPreview(VirtualVideo& project) {
  PreviewState& preview = project.preview;
  preview.window_preview = preview.window != nullptr;
  if (preview.initialised) return kOk;

  if (preview.window) {
    g_nLastErrorCode = 0;
    const int result = RenderThread::Start(preview.window->id(), preview.preview_gl);
    if (result < 0) return result;
  }
  if (!preview.wave_out) OpenSoundDevice(preview);
  // Both callbacks hold a reference to preview, which must outlive the engine's use of them.
  apiSetPreviewCallback(*project.hSlide, std::bind_front(ShowFrame, std::ref(preview)),
                        std::bind_front(callback_preview_audio, std::ref(preview)));
  preview.initialised = true;
  // What cannot be built yet is reported when the preview starts.
  if (preview.window) BuildProject(project, BuildScope::Pictures);
  return kOk;
}

int StartPreview(VirtualVideo& project) {
  if (IsPlaying(project)) return kOk;
  if (!CanStart(project)) return Fail(ErrorKind::BadArgument);

  // A project of sound alone needs no set-up of its own.
  if (const int result = InitPreview(project); result < 0) return result;
  // Ends a paused run, and forgets an untold end that would otherwise pass for the end of the new
  // run.
  StopPreview(project);
  g_nLastErrorCode = 0;
  const int result = StartEngine(project, PlayState::Playing);
  // A failed start keeps the cue, so the next attempt begins at the same place.
  if (result > 0) project.preview.cue.reset();
  return result;
}

int PausePreview(VirtualVideo& project) {
  return IsPlaying(project) ? apiPrewPause(*project.hSlide) : kOk;
}

int ContinuePreview(VirtualVideo& project) {
  if (project.preview.cue || apiPrewConintue(*project.hSlide) < 0) return StartPreview(project);
  return kOk;
}

int SeekPreview(VirtualVideo& project, int64_t time_us, bool precise) {
  PreviewState& preview = project.preview;
  const bool live = IsLive(project);
  // A pending cue moves even while the engine is live, as it is in the paused run started below.
  // Seek to 2 s when stopped, then to 5 s: the cue ends at 5 s, and ContinuePreview starts there.
  if (!live || preview.cue) preview.cue = time_us;
  // First, or it could drop the sound of the new position.
  DropQueuedSound(preview);
  const int result = apiPreviewSeek2(*project.hSlide, time_us, precise);
  preview.fresh_player.RequestRefresh();
  // A frame that cannot be shown is reported when the preview starts.
  if (!live && preview.window && CanStart(project)) StartEngine(project, PlayState::Paused);
  return result;
}

void StopPreview(VirtualVideo& project) {
  PreviewState& preview = project.preview;
  // Before, to release a writer that waits for the device; after, for what it wrote meanwhile.
  DropQueuedSound(preview);
  apiStopView(*project.hSlide);
  DropQueuedSound(preview);
  if (preview.preview_gl) apiOpenGLWaitRenderIdle(preview.preview_gl->gl());
  preview.fresh_player.TakeFinished();
}

void FinishPreview(VirtualVideo& project) {
  std::unique_lock lock(project.project_mutex);
  PreviewState& preview = project.preview;
  // Tested under the lock: if StopPreview came first, the end is forgotten and the host is not
  // told.
  if (!preview.fresh_player.TakeFinished()) return;
  // A seek may have cued the next preview already.
  if (!IsLive(project)) StopPreview(project);
  const TavrelFinishCallback callback = preview.play_finish_cb;
  void* const user = preview.play_finish_user;
  if (!callback) return;

  // Set before the lock is released, so that the next thread to take the lock sees it in
  // AwaitFinishCallback. The lock is free during the callback, which may call functions that need
  // it.
  preview.in_finish_callback = true;
  lock.unlock();
  CatchFailures([&] {
    callback(user);
    return kOk;
  });
  lock.lock();
  preview.in_finish_callback = false;
  preview.finish_callback_returned.notify_all();
}

void AwaitFinishCallback(VirtualVideo& project) {
  PreviewState& preview = project.preview;
  // A callback that gets here on its own thread would be waiting for its own return.
  if (preview.fresh_player.IsThisThread()) return;
  // Gives up project_mutex while it waits, so what the caller read before may have changed. After
  // two seconds it returns even if the callback still runs.
  preview.finish_callback_returned.wait_for(project.project_mutex, kLongestWaitForCallback,
                                            [&] { return !preview.in_finish_callback; });
}

std::optional<Rect> ValidShowRect(const VirtualVideo& project) {
  const PreviewState& preview = project.preview;
  const std::optional<Size> box =
      preview.window_preview ? EvenClientSize(*preview.window) : project.picture_size;
  if (!box || project.display_ratio <= 0) return std::nullopt;

  // An 800 by 600 window at a ratio of 2 gives 800 by 400, moved down by 100. Over a picture size
  // of 800 by 400, the top is 0.25 and the bottom 1.25.
  const Size fitted = FitRatio(*box, project.display_ratio);
  const int left = (box->width - fitted.width) / 2;
  const int top = (box->height - fitted.height) / 2;
  const Rect picture = WholeOf(project.picture_size);
  return Scaled(Moved(WholeOf(fitted), static_cast<float>(left), static_cast<float>(top)),
                1 / picture.Width(), 1 / picture.Height());
}

}  // namespace tavrel
