/*
 * Creates and destroys the projects that other calls work on, and sets their error callback,
 * display ratio and particle settings. It also answers questions that need no project: whether
 * OpenGL works, which version it has and what the last error was. The particle calls share one
 * helper that edits the project's particle state in place. Two flags there, recording and saved,
 * carry an animation through start, end, save and removal.
 */
#include "tavrel/project.h"

#include <cstdio>

#include "api/exports/project_access.h"
#include "platform/log.h"
#include "render/face/face_tracker.h"

using namespace tavrel;

namespace {

// The change gets the project's own particle state by reference and its result is ignored, so a
// check that can fail belongs before this call.
template <typename Change>
int EditParticles(TavrelProject* handle, Change&& change) {
  return WithProject(handle, [&](VirtualVideo& project) {
    change(project.particles);
    return kOk;
  });
}

}  // namespace

TavrelProject* qvVEVirtualVideoCreate() {
  TavrelProject* project = CatchToNull([] { return Projects::Add(CreateProject()); });
  LogKernel("qvVEVirtualVideoCreate obj:%p", static_cast<void*>(project));
  return project;
}

int qvVEVirtualVideoDestory(TavrelProject* project) {
  LogKernel("qvVEVirtualVideoDestory obj:%p", static_cast<void*>(project));
  return WithRecord<Projects>(project, [&](VirtualVideo& closing) {
    // Refused on the player's own thread before anything is removed, so the project stays usable
    // and can be destroyed later from another thread.
    if (closing.preview.fresh_player.IsThisThread()) return Fail(ErrorKind::Busy);
    // The handle goes first, so that later calls no longer find a project that is being closed.
    // The record is still used below, and so has to outlive its entry in the table until this body
    // ends.
    if (!Projects::Remove(project)) return Fail(ErrorKind::BadArgument);
    CloseProject(closing);
    LogKernel("qvVEVirtualVideoDestory OUT obj:%p", static_cast<void*>(project));
    return kOk;
  });
}

int qvVECloseMediaEditor(TavrelProject* project) { return qvVEVirtualVideoDestory(project); }

int qvVESetErrorNotifyCB(TavrelProject* project, TavrelErrorCallback callback) {
  return WithProject(project, [&](VirtualVideo& record) {
    record.error_notify_cb = callback;
    return kOk;
  });
}

int qvVESetDisplayRatio(TavrelProject* project, float ratio) {
  // Only infinities and NaN are refused; zero and negative ratios are stored.
  if (!std::isfinite(ratio)) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) {
    record.display_ratio = ratio;
    return kOk;
  });
}

int qvVECheckOpenGLEnv() {
  const int result = CatchFailures([] {
    // Loading of the face detector starts here as a side effect, while the answer comes from the
    // OpenGL check.
    StartLoadingFaceDetector();
    return apiOpenGLCheckStatus();
  });
  // The host gets kOk or 0, so error codes and a status of 0 look the same to it.
  return result > 0 ? kOk : 0;
}

int qvVEGetOpenGLVersion(char* version) {
  if (!version) return kOk;
  return CatchFailures([&] {
    // The version is known only after a check, so one is run if there is none yet. The text is
    // then read again, because the check may just have filled it in.
    if (CheckedOpenGLVersion().empty()) apiOpenGLCheckStatus();
    const std::string text = CheckedOpenGLVersion();
    if (text.empty()) return 0;
    // The host's buffer must hold TAVREL_OPENGL_VERSION_SIZE bytes. A longer text is cut, and the
    // closing null is written in either case.
    std::snprintf(version, TAVREL_OPENGL_VERSION_SIZE, "%s", text.c_str());
    return kOk;
  });
}

void qvVEGetLastErrorCode(int32_t* low, int32_t* high) {
  // Read once, so that both halves belong to the same error even if another one is recorded
  // meanwhile.
  const int code = g_nLastErrorCode;
  // A code of 0x00050003 gives 3 as the low half and 5 as the high one. The high half keeps the
  // sign: -2 gives 65534 and -1.
  if (low) *low = code & UINT16_MAX;
  if (high) *high = code >> 16;
}

int qvVEEditInit(void* /*unused1*/, void* /*unused2*/) { return kOk; }

int qvVESetParticleImage(TavrelProject* project, const char* path) {
  if (!IsText(path, TAVREL_MAX_PATH)) return Fail(ErrorKind::BadArgument);
  return EditParticles(project, [&](auto& particles) { particles.particle_image = path; });
}

int qvVESetParticleSize(TavrelProject* project, int size) {
  return EditParticles(project, [&](auto& particles) { particles.particle_size = size; });
}

int qvVESetParticleLifeTime(TavrelProject* project, int life_time) {
  return EditParticles(project, [&](auto& particles) { particles.particle_life_time = life_time; });
}

int qvVESetParticleAngle(TavrelProject* project, int angle) {
  return EditParticles(project, [&](auto& particles) { particles.particle_angle = angle; });
}

int qvVEParticleAnimationStart(TavrelProject* project) {
  LogKernel("vumoSetFrameSize IN ");
  return EditParticles(project, [](auto& particles) {
    // A new recording also drops the saved mark of an earlier animation.
    particles.particle_saved = false;
    particles.particle_recording = true;
  });
}

int qvVEParticleAnimationEnd(TavrelProject* project) {
  LogKernel("vumoSetFrameSize IN ");
  // Ending leaves the saved mark alone, so keeping the animation takes a separate save.
  return EditParticles(project, [](auto& particles) { particles.particle_recording = false; });
}

int qvVEParticleAnimationRemove(TavrelProject* project) {
  LogKernel("qvVEParticleAnimationRemove IN ");
  return EditParticles(project, [](auto& particles) { particles.particle_saved = false; });
}

int qvVEParticleAnimationSave(TavrelProject* project) {
  LogKernel("qvVEParticleAnimationSave IN ");
  return EditParticles(project, [](auto& particles) {
    particles.particle_saved = true;
    // Saving also ends the recording, so a host may save without calling the end function first.
    particles.particle_recording = false;
  });
}

int qvVEParticleAnimationMove(TavrelProject* /*project*/, float /*x*/, float /*y*/) { return kOk; }
