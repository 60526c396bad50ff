/*
 * Controls a project's preview and reports its times and visible area. The playback controls,
 * apart from seeking, go through one helper that finds the project, runs a function on its record
 * and logs a failure. Volume, full screen and the finish callback are written straight into the
 * record. Times come from the engine or from the project's own timeline, depending on what has
 * been built.
 */
#include "tavrel/preview.h"

#include <algorithm>

#include "api/exports/project_access.h"
#include "api/run/preview_control.h"
#include "engine/playback/preview.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

/// Runs one of the preview's controls, and says in the log how it went.
int Control(const char* name, TavrelProject* project, int (*control)(VirtualVideo&)) {
  // Logged before the control runs, so one that never returns still leaves its name in the log.
  LogKernel("%s obj:%p", name, static_cast<void*>(project));
  const int result = WithProject(project, control);
  if (result < 0) LogKernel("%s obj:%p failed:%d", name, static_cast<void*>(project), result);
  return result;
}

int Refresh(VirtualVideo& project) {
  apiPrewRefresh(*project.hSlide);
  // The engine and the player are each told to refresh, and the player's part is only a request.
  project.preview.fresh_player.RequestRefresh();
  return kOk;
}

/// The engine knows only what has been built.
int64_t TotalTime(const VirtualVideo& project) {
  // A project that is not live answers with its own timeline length, so the host gets a total even
  // before the engine has one.
  return IsLive(project) ? project.hSlide->total_time : project.timeline_length;
}

/// An edit may have cut the timeline short of the position.
int64_t CurrentTime(const VirtualVideo& project) {
  const PlaybackState& playback = project.hSlide->playback;
  // With a position of 9,000 and a timeline cut to 6,000, the answer is 6,000, so the host never
  // sees a position beyond the end.
  return std::min(playback.current_play_time.load(), project.timeline_length.load());
}

}  // namespace

int qvVESetPreviewWindowsHwnd(TavrelProject* project, uintptr_t window) {
  return WithProject(project,
                     [&](VirtualVideo& record) { return SetPreviewWindow(record, window); });
}

int qvVESetPreviewPlayFinishCallback(TavrelProject* project, TavrelFinishCallback callback,
                                     void* user) {
  return WithProject(project, [&](VirtualVideo& record) {
    record.preview.play_finish_cb = callback;
    record.preview.play_finish_user = user;
    // The wait comes after the new pair is stored. In the other order, a callback could start with
    // the old pair once the wait was over.
    AwaitFinishCallback(record);
    return kOk;
  });
}

int qvVEPreviewInit(TavrelProject* project) { return Control(__func__, project, InitPreview); }

int qvVEPreview(TavrelProject* project) { return Control(__func__, project, StartPreview); }

int qvVEPreviewPause(TavrelProject* project) { return Control(__func__, project, PausePreview); }

int qvVEPreviewConintue(TavrelProject* project) {
  return Control(__func__, project, ContinuePreview);
}

int qvVEPreviewStop(TavrelProject* project) {
  // The lambda must stay without captures, since Control takes a plain function pointer.
  return Control(__func__, project, [](VirtualVideo& record) {
    AwaitFinishCallback(record);
    StopPreview(record);
    return kOk;
  });
}

int qvVEPreviewSeek(TavrelProject* project, int64_t time) {
  // The 0 asks for a seek that need not be precise.
  return qvVEPreviewSeek2(project, time, 0);
}

int qvVEPreviewSeek2(TavrelProject* project, int64_t time, int precise) {
  LogKernel("qvVEPreviewSeek IN seek_time:%ld obj:%p", time, static_cast<void*>(project));
  return WithProject(project, [&](VirtualVideo& record) {
    // A time out of range is moved to the nearest limit and not refused: -5 seeks to 0.
    return SeekPreview(record, std::clamp<int64_t>(time, 0, kMaxTime), precise != 0);
  });
}

int qvVEPreviewRefresh(TavrelProject* project) { return Control(__func__, project, Refresh); }

int qvVESetPreviewFullScreen(TavrelProject* project, int full_screen) {
  LogKernel("qvVESetPreviewFullScreen obj:0x:%p nFullScreen:%d", static_cast<void*>(project),
            full_screen);
  return WithProject(project, [&](VirtualVideo& record) {
    // Zero and negative values both turn full screen off.
    record.pictures.nFullScreen = full_screen > 0;
    // Comes after the flag is set, so that the refresh it asks for works with the new mode.
    return Refresh(record);
  });
}

int qvVESetVolume(TavrelProject* project, double volume) {
  // Written as a negation so that NaN is refused too: each comparison with it is false, and a test
  // for "below 0 or above 1" would let it through.
  if (!(volume >= 0 && volume <= 1)) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) {
    PreviewState& preview = record.preview;
    preview.volume = static_cast<float>(volume);
    // The volume is kept in the preview even while there is no sound output, and one that exists
    // is changed at once.
    if (preview.wave_out) preview.wave_out->volume = preview.volume;
    return kOk;
  });
}

int64_t qvVEGetTotalPlaybackTime(TavrelProject* project) {
  return WithRecord<Projects>(project, TotalTime);
}

int64_t qvVEGetCurrentPlaybackTime(TavrelProject* project) {
  return WithRecord<Projects>(project, CurrentTime);
}

int qvVEGetValidShowRect(TavrelProject* project, float rect[4]) {
  return WithProject(project, [&](VirtualVideo& record) {
    const std::optional<Rect> shown = ValidShowRect(record);
    // A null array gets the same error as a project with no visible area, and is caught before the
    // copy would write to it.
    if (!shown || !rect) return Fail(ErrorKind::BadArgument);
    LogKernel(
        "qvVEGetValidShowRect rtShow->left:%g rtShow->right:%g rtShow->top:%g rtShow->bottom:%g",
        shown->left, shown->right, shown->top, shown->bottom);
    // The host reads left, top, right, bottom, which is not the order of the log line above.
    std::ranges::copy(std::array{shown->left, shown->top, shown->right, shown->bottom}, rect);
    return kOk;
  });
}
