/*
 * Runs the export of a project, reports its progress and failures, stops it, and takes snapshots
 * of single moments. The export runs inside the host's call, so stopping and progress are meant
 * for other threads and go through WithRecord, without taking the project's lock here. Snapshots
 * come in a full and a quick kind that share their checks.
 */
#include "tavrel/export.h"

#include "api/exports/project_access.h"
#include "api/model/project_files.h"
#include "api/run/export_control.h"
#include "engine/export/snapshot.h"
#include "media/picture/picture_io.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

constexpr int kPerMilleInPercent = 10;

int ExportAndReport(VirtualVideo& project) {
  // Held for the whole export, so other code that takes this mutex waits until the export ends.
  std::unique_lock lock(project.project_mutex);
  g_nLastErrorCode = 0;
  const int result = ExportProject(project);
  if (result >= 0) return result;

  // Callback and report are copied while the lock is held, then used after it is released, so a
  // callback that calls into the project does not run into this lock.
  const TavrelErrorCallback callback = project.error_notify_cb;
  const std::optional<ErrorReport> report = DescribeFailure(project, result);
  lock.unlock();
  SetLastError(result);
  if (callback && report) {
    // The path belongs to the local report, so the host may use it only during the callback.
    // Without a path it gets null.
    callback(report->code, report->path.empty() ? nullptr : report->path.c_str());
  }
  return result;
}

int ProgressPerMille(TavrelProject* project) {
  // The atomic load lets another thread poll while ExportAndReport holds the lock.
  return WithRecord<Projects>(
      project, [](VirtualVideo& record) { return record.hSlide->export_state.progress.load(); });
}

int SnapshotInto(TavrelProject* project, int (*take)(VirtualVideo&, int64_t, PixelView),
                 int64_t time, Size size, uint8_t* pixels) {
  // Checks buffer, size and time before the project is looked up; `take` is then the renderer that
  // the caller chose.
  if (!IsPixelBuffer(pixels, size) || !IsDuration(time)) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) {
    return take(record, time, {pixels, size});
  });
}

}  // namespace

int qvVEEditMedia(TavrelProject* project) {
  LogKernel("qvVEEditMedia obj:%p", static_cast<void*>(project));
  return WithRecord<Projects>(project, ExportAndReport);
}

int qvVEEditStop(TavrelProject* project) {
  LogKernel("qvVEEditStop obj:%p", static_cast<void*>(project));
  return WithRecord<Projects>(project, [](VirtualVideo& record) {
    StopExport(record);
    return kOk;
  });
}

int qvVEEditProgress(TavrelProject* project) {
  const int progress = ProgressPerMille(project);
  // Whole percent, rounded down: 457 gives 45, while the double version below gives 45.7. Failure
  // codes are returned undivided, since -5 divided by 10 would become 0 and look like progress.
  return progress < 0 ? progress : progress / kPerMilleInPercent;
}

double qvVEEditProgressEx(TavrelProject* project) {
  const double progress = ProgressPerMille(project);
  return progress < 0 ? progress : progress / kPerMilleInPercent;
}

int qvVEGetSnapShot(TavrelProject* project, int64_t time, int width, int height, uint8_t* pixels) {
  return SnapshotInto(project, RenderSnapshot, time, {width, height}, pixels);
}

int qvVEGetSnapShot2(TavrelProject* project, int64_t time, int width, int height,
                     const char* path) {
  if (!IsPath(path)) return Fail(ErrorKind::BadArgument);
  return CatchFailures([&] {
    Picture picture = AllocPicture(KernelPixFmt::BgraPicture, {width, height});
    // Renders into memory first, so a failed snapshot returns before any file is written.
    const int result = qvVEGetSnapShot(project, time, width, height, picture.pixels.get());
    if (result < 0) return result;
    InputFiles inputs;
    // Collects the files that the project reads and hands them to the save along with the target
    // path.
    WithProject(project, [&](const VirtualVideo& record) {
      inputs = FilesReadBy(record);
      return kOk;
    });
    return GDIPlusSaveImageFile(picture.View(), path, inputs);
  });
}

int qvVEGetSnapShotLite(TavrelProject* project, int64_t time, int width, int height,
                        uint8_t* pixels) {
  return SnapshotInto(project, QuickSnapshot, time, {width, height}, pixels);
}

int qvVEStopSnapShot(TavrelProject* project) {
  WithRecord<Projects>(project, [](VirtualVideo& record) {
    apiStopSnapShot(*record.hSlide);
    return kOk;
  });
  // Succeeds even for an unknown handle, since the result of the lookup is not used.
  return kOk;
}
