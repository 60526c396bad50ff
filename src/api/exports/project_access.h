#pragma once

#include <mutex>
#include <string>

#include "api/build/editing.h"
#include "api/exports/boundary.h"
#include "api/model/virtual_video.h"

// How exported calls reach a project and what it owns: by handle, under the project's lock.

namespace tavrel {

inline VirtualVideo* ProjectOf(VirtualVideo& project) { return &project; }
inline VirtualVideo* ProjectOf(VEScene& scene) { return scene.project; }
inline VirtualVideo* ProjectOf(VEMedia& clip) { return clip.scene ? clip.scene->project : nullptr; }
inline VirtualVideo* ProjectOf(VEAudioMedia& track) { return track.project; }

/// Runs `body` on a project, scene, clip or track. A record that is in no project needs no lock.
template <typename Table, typename Handle, typename Body>
int WithLocked(Handle* handle, Body&& body) {
  return WithRecord<Table>(handle, [&](auto& record) -> int {
    VirtualVideo* project = ProjectOf(record);
    std::unique_lock<std::mutex> lock;
    if (project) lock = std::unique_lock(project->project_mutex);
    return body(record);
  });
}

template <typename Body>
int WithProject(TavrelProject* project, Body&& body) {
  return WithLocked<Projects>(project, body);
}

template <typename Body>
int WithScene(TavrelScene* scene, Body&& body) {
  return WithLocked<VEScene::Handle::Table>(scene, body);
}

template <typename Body>
int WithClip(TavrelClip* clip, Body&& body) {
  return WithLocked<VEMedia::Handle::Table>(clip, body);
}

/// Runs `body(project, record)` for a scene or clip that is in that project or in none.
template <typename Record, typename Handle, typename Body>
int WithMember(TavrelProject* project_handle, Handle* handle, Body&& body) {
  return WithProject(project_handle, [&](VirtualVideo& project) -> int {
    Record* record = Record::Handle::Find(handle);
    if (!record || (ProjectOf(*record) && ProjectOf(*record) != &project)) {
      return Fail(ErrorKind::BadArgument);
    }
    return body(project, *record);
  });
}

/// Lets `change` alter a copy of the record's settings, which then replaces them.
template <typename Change>
int ChangeSettings(VEScene& scene, Change&& change) {
  SceneSettings settings = scene.settings;
  change(settings);
  return SetSceneSettings(scene, std::move(settings));
}

template <typename Change>
int ChangeSettings(VEMedia& clip, Change&& change) {
  ClipSettings settings = clip.settings;
  change(settings);
  return SetClipSettings(clip, std::move(settings));
}

/// The whole of most clip setters. `valid` says whether the host's arguments are in range.
template <typename Change>
int EditClip(TavrelClip* handle, bool valid, Change&& change,
             std::source_location where = std::source_location::current()) {
  if (!valid) return Fail(ErrorKind::BadArgument, where);
  return WithClip(handle, [&](VEMedia& clip) { return ChangeSettings(clip, change); });
}

template <typename Field, typename Value>
int SetClipField(TavrelClip* handle, Field ClipSettings::*field, const Value& value,
                 bool valid = true, std::source_location where = std::source_location::current()) {
  return EditClip(
      handle, valid, [&](ClipSettings& settings) { settings.*field = value; }, where);
}

/// Runs a call that returns a handle. `body` sets it and returns a result, which on failure is left
/// as the last error.
template <typename Handle, typename Body>
Handle* HandleOrNull(Body&& body) {
  Handle* handle = nullptr;
  const int result = CatchFailures([&]() -> int { return body(handle); });
  if (result > 0) return handle;
  SetLastError(result);
  return nullptr;
}

inline bool IsDuration(int64_t time_us) { return time_us >= 0 && IsSaneTime(time_us); }

/// A range that starts at 0 or later, and has no end or one that is not before its start.
inline bool IsRange(int64_t start, int64_t end) {
  return IsDuration(start) && IsDuration(end) && (end == 0 || end >= start);
}

inline bool IsSpeed(double speed) { return speed >= 0.1 && speed <= 100; }

/// For the calls where NULL, like an empty path, removes a setting.
inline bool IsOptionalPath(const char* path, size_t max_length = TAVREL_MAX_PATH) {
  return !path || IsText(path, max_length);
}
inline const char* OrEmpty(const char* text) { return text ? text : ""; }

/// A place in the frame as a host gives it: a right and bottom of 0 stand for the frame's.
inline Rect ShowRectOf(float left, float top, float right, float bottom) {
  return right == 0 && bottom == 0 ? Rect{left, top, 1, 1} : Rect{left, top, right, bottom};
}

}  // namespace tavrel
