/*
 * Sets, changes and removes the transition stored in a scene's settings. The mode is kept apart
 * from the picture or shader: it can be set alone, and `SetTransition` carries it over when it
 * replaces type, path and duration. Scenes are reached through `WithMember`, so one that belongs
 * to a different project is refused.
 */
#include "tavrel/transition.h"

#include "api/exports/project_access.h"

using namespace tavrel;

namespace {

int SetTransition(VEScene& scene, TransitionType type, const char* path, int64_t duration) {
  if (!IsText(path, TAVREL_MAX_PATH) || !IsSaneTime(duration)) return Fail(ErrorKind::BadArgument);
  // The transition cannot be replaced during playback. A scene outside a project has no playback
  // to check.
  if (scene.project && IsPlaying(*scene.project)) return Fail(ErrorKind::BadArgument);
  return ChangeSettings(scene, [&](SceneSettings& settings) {
    TransitionMode mode = settings.transition.mode;
    // A scene in a project gets `Overlap` if no mode was chosen, while any other mode stays.
    // Outside a project, `None` is left as it is.
    if (scene.project && mode == TransitionMode::None) mode = TransitionMode::Overlap;
    settings.transition = {mode, type, path, duration};
  });
}

}  // namespace

int qvVESetSceneTransitionMode(TavrelProject* project, TavrelScene* scene, int mode) {
  // Comes before the range check, so with a null handle even an invalid mode returns success.
  if (!project || !scene) return kOk;
  if (mode < TAVREL_TRANSITION_NONE || mode > TAVREL_TRANSITION_AFTER_CUT) {
    return Fail(ErrorKind::BadArgument);
  }
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& record) {
    return ChangeSettings(record, [&](SceneSettings& settings) {
      settings.transition.mode = static_cast<TransitionMode>(mode);
    });
  });
}

int qvVESetSceneTransitionWithGrayImage(TavrelProject* project, TavrelScene* scene,
                                        const char* path, int64_t duration) {
  // A missing or empty path leaves the current transition in place; it does not remove it.
  if (!project || !scene || !path || !*path) return kOk;
  if (!IsGreyWipe(path) && !IsMaskWipe(path)) return Fail(ErrorKind::BadArgument);
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& record) {
    return SetTransition(record, TransitionType::GrayPicture, path, duration);
  });
}

int qvVESetSceneTransitionWithShader(TavrelProject* project, TavrelScene* scene, const char* path,
                                     int64_t duration) {
  // Stricter than the picture variant, where `SetTransition` only asks for a sane time and so lets
  // 0 through.
  if (duration <= 0) return Fail(ErrorKind::BadArgument);
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& record) {
    return SetTransition(record, TransitionType::Shader, path, duration);
  });
}

int qvVEDeleteSceneTransition(TavrelProject* project, TavrelScene* scene) {
  return WithMember<VEScene>(project, scene, [](VirtualVideo&, VEScene& record) {
    return ChangeSettings(record, [](SceneSettings& settings) {
      const bool overlaps = settings.transition.mode == TransitionMode::Overlap;
      // Clears type, path and duration. Only `Overlap` survives; any other mode falls back to
      // `None`, so in a project the next picture or shader starts from `Overlap`.
      settings.transition = {overlaps ? TransitionMode::Overlap : TransitionMode::None};
    });
  });
}

int qvVESetSceneTransition(TavrelProject* /*project*/, TavrelScene* /*scene*/, int /*type*/,
                           const char* /*path*/, int64_t /*duration*/) {
  return 0;
}
