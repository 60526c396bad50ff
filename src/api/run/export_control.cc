/*
 * Runs exports and snapshots on the engine. An export ends the preview, sets up the output, builds
 * the project and runs the engine, and some failures earn a second run. The flags exporting and
 * export_stopped connect it with StopExport, which comes from another thread without the project's
 * lock. A snapshot builds only the pictures, and only when no preview is live.
 */
#include "api/run/export_control.h"

#include <algorithm>
#include <functional>

#include "api/build/project_builder.h"
#include "api/model/project_files.h"
#include "api/run/preview_control.h"
#include "engine/export/export.h"
#include "engine/export/snapshot.h"
#include "media/picture/image_cache.h"
#include "media/picture/pixel_ops.h"
#include "platform/log.h"
#include "platform/path.h"
#include "render/compose/frame_alike.h"
#include "render/face/face_tracker.h"

namespace tavrel {
namespace {

bool ReshapesFaces(const VirtualVideo& project) {
  return std::ranges::any_of(project.pSceneList, [](const auto& scene) {
    return std::ranges::any_of(scene->pMediaList, [](const auto& clip) {
      return clip->settings.thin_face != 0 || clip->settings.big_eye != 0;
    });
  });
}

// The contexts are made for the first frames that have to be drawn: an export of plain clips has
// none.
int PrepareRenderer(VirtualVideo& project) {
  // Otherwise the first frames would be written before the tracker has loaded, and not reshaped.
  if (ReshapesFaces(project)) WaitForFaceDetector();
  SlideCtx& slide = *project.hSlide;
  const std::lock_guard lock(slide.frame_mutex);
  // Set once under the frame lock; later exports and snapshots find the callbacks in place.
  if (!slide.cb_video_encode_frame) {
    slide.cb_video_encode_frame = std::bind_front(&EditRenderers::Draw, &project.edit_gl);
    slide.cb_frames_drawn_alike = DrawnAlike;
  }
  return kOk;
}

int PrepareExport(VirtualVideo& project) {
  SlideCtx& slide = *project.hSlide;
  if (slide.output.out_path.empty()) return Fail(ErrorKind::BadArgument);
  StopPreview(project);
  project.preview.window_preview = false;
  BeginRun(slide);
  slide.export_state.progress = 0;
  slide.output.faststart_request = true;
  slide.output.inputs = FilesReadBy(project);
  if (const int result = SetMixFormat(slide, project.output_format); result < 0) return result;

  // Sound alone needs neither the renderer nor the face detector, so this returns before either is
  // asked for.
  if (IsAudioOnlyPath(slide.output.out_path)) return BuildProject(project, BuildScope::Sound);
  if (const int result = PrepareRenderer(project); result < 0) return result;
  return BuildProject(project);
}

int RunEngineExport(VirtualVideo& project) {
  SlideCtx& slide = *project.hSlide;
  BeginRun(slide);
  // A stop may have come during the build or between the two tries, before this run began. The
  // flag remembers it, and the engine is told again.
  if (project.export_stopped) apiEditStop(slide);
  const int result = apiEditMedia(slide);
  LogKernel("qvVEEditMedia OUT! ret:%d ", result);
  return result;
}

// What the second try changes bears neither on the arguments nor on the file: a full disk or a
// folder that has gone would only fail it again, as late, and with another code.
bool IsWorthRetrying(int failure) {
  const ErrorKind kind = KindOf(failure);
  return kind != ErrorKind::BadArgument && kind != ErrorKind::Write &&
         kind != ErrorKind::OutputSetup;
}

int RunWithRetry(VirtualVideo& project) {
  if (const int result = PrepareExport(project); result < 0) return result;
  const int result = RunEngineExport(project);
  if (result >= 0 || project.export_stopped || !IsWorthRetrying(result)) return result;
  // The second run uses the project as it was built, without another PrepareExport. Emptying the
  // cache gives memory back, and export_retry keeps LoadPixels from filling it again.
  ImageCacheClear();
  project.pictures.export_retry = true;
  project.hSlide->decode_threads = 1;
  project.hSlide->output.video_profile.clear();
  return RunEngineExport(project);
}

/// A live project is built already, and must not be edited while it plays.
int BuildForSnapshot(VirtualVideo& project) {
  if (project.pSceneList.empty()) return Fail(ErrorKind::BadArgument);
  return IsLive(project) ? kOk : BuildProject(project, BuildScope::Pictures);
}

}  // namespace

int ExportProject(VirtualVideo& project) {
  // Cleared before exporting is set. StopExport does nothing until exporting is true, so in the
  // opposite order a stop that came between the two lines would be wiped out.
  project.export_stopped = false;
  project.exporting = true;
  const int result = CatchFailures([&] { return RunWithRetry(project); });
  project.exporting = false;
  return result;
}

void StopExport(VirtualVideo& project) {
  if (!project.exporting) return;
  // Set before the engine is told, so that a stop during the build still reaches RunEngineExport.
  project.export_stopped = true;
  apiEditStop(*project.hSlide);
}

std::optional<ErrorReport> DescribeFailure(VirtualVideo& project, int failure) {
  const ErrorKind kind = KindOf(failure);
  // These range tests depend on the order of the values in ErrorKind; a kind inserted between the
  // bounds is reported like its neighbours. For a media failure the path decides: without one
  // there is no report, and otherwise the code tells a missing file from one that is there but
  // unusable.
  if (kind >= ErrorKind::PictureNotLoaded && kind <= ErrorKind::MediaLibrary) {
    std::string path = FailedMediaPath(*project.hSlide);
    if (path.empty()) return std::nullopt;
    const bool exists = IsFileReadable(path);
    return ErrorReport{exists ? TAVREL_NOTIFY_INPUT_UNUSABLE : TAVREL_NOTIFY_INPUT_MISSING,
                       std::move(path)};
  }
  if (kind >= ErrorKind::VideoEncoder && kind <= ErrorKind::Write) {
    // The kind is passed on by its number, so ErrorKind and TavrelNotifyCode must agree over this
    // whole range.
    return ErrorReport{static_cast<TavrelNotifyCode>(kind)};
  }
  if (kind == ErrorKind::OutputSetup) return ErrorReport{TAVREL_NOTIFY_OUTPUT_SETUP};
  if (kind == ErrorKind::OutOfMemory) return ErrorReport{TAVREL_NOTIFY_OUT_OF_MEMORY};
  for (const TavrelNotifyCode code :
       {TAVREL_NOTIFY_BAD_ARGUMENT, TAVREL_NOTIFY_SHADER, TAVREL_NOTIFY_OPENGL}) {
    if (static_cast<int>(kind) == code) return ErrorReport{code};
  }
  return std::nullopt;
}

int RenderSnapshot(VirtualVideo& project, int64_t time_us, PixelView target) {
  if (const int result = BuildForSnapshot(project); result < 0) return result;
  if (const int result = PrepareRenderer(project); result < 0) return result;
  const int result = apiGetSnapShotEx(*project.hSlide, time_us, target);
  // Red and blue change places only after a positive result; otherwise the target stays as the
  // engine left it.
  if (result > 0) SwapRedAndBlue(target);
  return result;
}

// Leaves out PrepareRenderer, so it neither waits for the face detector nor sets up the drawing
// callbacks.
int QuickSnapshot(VirtualVideo& project, int64_t time_us, PixelView target) {
  if (const int result = BuildForSnapshot(project); result < 0) return result;
  const int result = apiGetSnapShot(*project.hSlide, time_us, target);
  if (result > 0) SwapRedAndBlue(target);
  return result;
}

}  // namespace tavrel
