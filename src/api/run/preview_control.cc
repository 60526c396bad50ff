#include "api/run/preview_control.h"

#include <algorithm>
#include <cmath>

#include "api/build/editing.h"
#include "api/build/project_builder.h"
#include "engine/playback/preview.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr PcmFormat kWaveFormat{2, 44100};

std::optional<Size> EvenClientSize(const HostWindow& window) {
  const std::optional<WindowGeometry> geometry = window.Geometry();
  if (!geometry) return std::nullopt;
  return Size{std::max(geometry->width & ~1, 2), std::max(geometry->height & ~1, 2)};
}

int RoundUpToEven(float length) { return std::max((static_cast<int>(length) + 1) & ~1, 2); }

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

void callback_preview_audio(PreviewState& preview, std::span<const int16_t> samples) {
  if (!samples.empty()) {
    if (preview.wave_out) apiWriteAudioDevice(*preview.wave_out, samples);
    return;
  }
  if (preview.wave_out) apiFlushAudioDevice(*preview.wave_out);
  preview.fresh_player.ReportFinished(preview.run);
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

int StartEngine(VirtualVideo& project) {
  SlideCtx& slide = *project.hSlide;
  if (const int result = BuildProject(project); result < 0) return result;
  if (const int result = SetMixFormat(slide, kWaveFormat); result < 0) return result;
  if (const int result = apiPreviewInit(slide); result < 0) return result;
  ++project.preview.run;
  project.preview.fresh_player.Start(project);
  return apiPreview(slide);
}

}  // namespace

int SetPreviewWindow(VirtualVideo& project, WindowId id) {
  std::unique_ptr<HostWindow> window = id ? HostWindow::Open(id) : nullptr;
  const std::optional<Size> client = window ? EvenClientSize(*window) : std::nullopt;
  if (!client || project.display_ratio <= 0) return Fail(ErrorKind::BadArgument);

  PreviewState& preview = project.preview;
  if (!preview.window || preview.window->id() != id) {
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
    const int result = RenderThread::Start(preview.window->id(), preview.preview_gl);
    if (result < 0) return result;
  }
  if (!preview.wave_out) OpenSoundDevice(preview);
  apiSetPreviewCallback(*project.hSlide, std::bind_front(ShowFrame, std::ref(preview)),
                        std::bind_front(callback_preview_audio, std::ref(preview)));
  preview.initialised = true;
  // What cannot be built yet is reported when the preview starts.
  if (preview.window) BuildProject(project, BuildScope::Pictures);
  return kOk;
}

int StartPreview(VirtualVideo& project) {
  PreviewState& preview = project.preview;
  if (IsPlaying(project)) return kOk;
  const bool can_show = preview.window && preview.initialised && preview.window->Geometry();
  if (preview.window ? !can_show : project.pAudioList.empty()) return Fail(ErrorKind::BadArgument);

  // A project of sound alone needs no set-up of its own.
  if (const int result = InitPreview(project); result < 0) return result;
  if (IsLive(project)) StopPreview(project);
  return StartEngine(project);
}

int PausePreview(VirtualVideo& project) {
  return IsPlaying(project) ? apiPrewPause(*project.hSlide) : kOk;
}

int ContinuePreview(VirtualVideo& project) {
  if (IsLive(project) && apiPrewConintue(*project.hSlide) > 0) return kOk;
  return StartPreview(project);
}

int SeekPreview(VirtualVideo& project, int64_t time_us, bool precise) {
  DropQueuedSound(project.preview);
  const int result = apiPreviewSeek2(*project.hSlide, time_us, precise);
  project.preview.fresh_player.RequestRefresh();
  return result;
}

void StopPreview(VirtualVideo& project) {
  PreviewState& preview = project.preview;
  // Before, to release a writer that waits for the device; after, for what it wrote meanwhile.
  DropQueuedSound(preview);
  apiStopView(*project.hSlide);
  DropQueuedSound(preview);
  if (preview.preview_gl) apiOpenGLWaitRenderIdle(preview.preview_gl->gl());
}

void FinishPreview(VirtualVideo& project, uint64_t run) {
  std::unique_lock lock(project.project_mutex);
  const PreviewState& preview = project.preview;
  if (run == preview.run) StopPreview(project);
  const TavrelFinishCallback callback = preview.play_finish_cb;
  void* const user = preview.play_finish_user;
  lock.unlock();
  if (callback) callback(user);
}

std::optional<Rect> ValidShowRect(const VirtualVideo& project) {
  const PreviewState& preview = project.preview;
  const std::optional<Size> box =
      preview.window_preview ? EvenClientSize(*preview.window) : project.picture_size;
  if (!box || project.display_ratio <= 0) return std::nullopt;

  const Size fitted = FitRatio(*box, project.display_ratio);
  const int left = (box->width - fitted.width) / 2;
  const int top = (box->height - fitted.height) / 2;
  const Rect picture = WholeOf(project.picture_size);
  return Scaled(Moved(WholeOf(fitted), static_cast<float>(left), static_cast<float>(top)),
                1 / picture.Width(), 1 / picture.Height());
}

}  // namespace tavrel
