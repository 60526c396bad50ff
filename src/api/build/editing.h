#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "api/model/virtual_video.h"

// Edits of a project, whose lock the caller holds. A project that is not live only takes note, and
// its next run builds what has changed. A live one shows each edit at once and goes on playing;
// an edit that cannot be built is taken back, and its failure returned.

namespace tavrel {

/// Runs `apply`, and `undo` when the result cannot be built. `project` is null for records that
/// belong to none yet.
int EditProject(VirtualVideo* project, const std::function<int()>& apply,
                const std::function<int()>& undo = {});

/// Replaces the settings of a record, and raises `dirty` for the builder.
template <typename Settings>
int ReplaceSettings(VirtualVideo* project, Settings& settings, bool& dirty, Settings replacement) {
  const auto exchange = [&] {
    std::swap(settings, replacement);
    dirty = true;
    return kOk;
  };
  return EditProject(project, exchange, exchange);
}

int SetPictureSize(VirtualVideo& project, Size size);
int SetSceneSettings(VEScene& scene, SceneSettings settings);
int SetClipSettings(VEMedia& clip, ClipSettings settings);

/// Hands a scene that the host has made to the project. One that it has already is left as it is.
int AttachScene(VirtualVideo& project, VEScene& scene);

/// Hands a clip that the host has made, and that is in no scene yet, to `scene`.
int AttachClip(VEScene& scene, VEMedia& clip);

/// These take the record out of the pointer only when they succeed.
int AddScene(VirtualVideo& project, std::unique_ptr<VEScene>& scene);
int AddClip(VEScene& scene, std::unique_ptr<VEMedia>& clip);
int AddTrack(VirtualVideo& project, std::unique_ptr<VEAudioMedia>& track);

int DeleteScenesIf(VirtualVideo& project, const std::function<bool(const VEScene&)>& chosen);
int DeleteScene(VEScene& scene);
int DeleteClipsIf(VEScene& scene, const std::function<bool(const VEMedia&)>& chosen);
int DeleteTracksIf(VirtualVideo& project, const std::function<bool(const VEAudioMedia&)>& chosen);

}  // namespace tavrel
