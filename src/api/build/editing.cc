/*
 * Carries out every edit as a function passed to EditProject, which for a live project also
 * rebuilds at once and takes the edit back if the build fails. Changes of settings are swaps, and
 * so undo themselves when run twice. Additions are undone by releasing what was built and
 * returning the record to the caller, while deletions have no undo. Scenes and clips that the host
 * has made are held by Unattached until an edit hands them over.
 */
#include "api/build/editing.h"

#include "api/build/audio_builder.h"
#include "api/build/clip_builder.h"
#include "api/build/project_builder.h"
#include "api/build/scene_builder.h"
#include "api/build/scene_elements.h"
#include "api/model/ownership.h"
#include "engine/playback/preview.h"

namespace tavrel {
namespace {

int ReleaseClip(VEMedia& clip) {
  // A scene without a project has no slide to release anything from.
  if (!clip.scene->project) return kOk;
  SlideCtx& slide = *clip.scene->project->hSlide;
  return FirstError({ReleaseClipPictures(slide, clip), ReleaseSound(slide, clip.sound)});
}

int ReleaseScene(VEScene& scene) {
  for (const auto& clip : scene.pMediaList) {
    if (const int result = ReleaseClip(*clip); result < 0) return result;
  }
  return ReleaseScenePictures(*scene.project->hSlide, scene);
}

int ReleaseTrack(VEAudioMedia& track) { return ReleaseSound(*track.project->hSlide, track); }

template <typename Record>
int DeleteIf(VirtualVideo* project, std::vector<std::unique_ptr<Record>>& list,
             const std::function<bool(const Record&)>& chosen, int (*release)(Record&)) {
  return EditProject(project, [&] {
    // All releases come before any erasing, so if one fails no record has left the list. `chosen`
    // is asked twice about a record and must answer the same both times.
    for (const auto& record : list) {
      if (!chosen(*record)) continue;
      if (const int result = release(*record); result < 0) return result;
    }
    std::erase_if(list, [&](const auto& record) { return chosen(*record); });
    return kOk;
  });
}

/// `owner_field` is the record's link to `owner`, which owns `list`.
template <typename Record, typename Owner>
int Adopt(VirtualVideo* project, Owner& owner, std::vector<std::unique_ptr<Record>>& list,
          std::unique_ptr<Record>& record, Owner* Record::*owner_field, int (*release)(Record&)) {
  // Taken before the move empties `record`; it stays valid because the list holds pointers, not
  // the records themselves.
  Record& added = *record;
  const auto apply = [&] {
    list.push_back(std::move(record));
    added.*owner_field = &owner;
    return kOk;
  };
  const auto undo = [&] {
    // The release must come before the link is cleared, since the release functions reach the
    // slide through it.
    const int result = release(added);
    added.*owner_field = nullptr;
    record = TakeFrom(list, added);
    return result;
  };
  return EditProject(project, apply, undo);
}

int EditLive(VirtualVideo& project, const std::function<int()>& apply,
             const std::function<int()>& undo) {
  const PreviewHold hold(*project.hSlide);
  const int applied = apply();
  // Runs even when `apply` failed, because a deletion that stops half-way has already released
  // some records.
  const int built = BuildProject(project);
  // The result of this second build is dropped: the caller gets the failure that caused the undo.
  if (built < 0 && applied >= 0 && undo && undo() >= 0) BuildProject(project);
  return FirstError({applied, built});
}

}  // namespace

int EditProject(VirtualVideo* project, const std::function<int()>& apply,
                const std::function<int()>& undo) {
  if (!project) return apply();
  const int result = IsLive(*project) ? EditLive(*project, apply, undo) : apply();
  project->timeline_length = TimelineLength(*project);
  return result;
}

int SetPictureSize(VirtualVideo& project, Size size) {
  // After the first call `size` holds the old value, so a second call puts it back.
  const auto exchange = [&] {
    std::swap(project.picture_size, size);
    return kOk;
  };
  return EditProject(&project, exchange, exchange);
}

int SetSceneSettings(VEScene& scene, SceneSettings settings) {
  return ReplaceSettings(scene.project, scene.settings, scene.dirty, std::move(settings));
}

int SetClipSettings(VEMedia& clip, ClipSettings settings) {
  if (clip.scene) {
    // The scene is what gets marked, as a clip's pictures are built into its scene's group.
    return ReplaceSettings(clip.scene->project, clip.settings, clip.scene->dirty,
                           std::move(settings));
  }
  clip.settings = std::move(settings);
  return kOk;
}

int AttachScene(VirtualVideo& project, VEScene& scene) {
  if (scene.project) return kOk;
  return Unattached<VEScene>::HandOver(scene,
                                       [&](auto& owned) { return AddScene(project, owned); });
}

int AttachClip(VEScene& scene, VEMedia& clip) {
  if (clip.scene) return Fail(ErrorKind::BadArgument);
  return Unattached<VEMedia>::HandOver(clip, [&](auto& owned) { return AddClip(scene, owned); });
}

int AddScene(VirtualVideo& project, std::unique_ptr<VEScene>& scene) {
  return Adopt(&project, project, project.pSceneList, scene, &VEScene::project, ReleaseScene);
}

int AddClip(VEScene& scene, std::unique_ptr<VEMedia>& clip) {
  // Raised before Adopt, because for a live project the build takes place inside that call.
  scene.dirty = true;
  return Adopt(scene.project, scene, scene.pMediaList, clip, &VEMedia::scene, ReleaseClip);
}

int AddTrack(VirtualVideo& project, std::unique_ptr<VEAudioMedia>& track) {
  return Adopt(&project, project, project.pAudioList, track, &VEAudioMedia::project, ReleaseTrack);
}

int DeleteScenesIf(VirtualVideo& project, const std::function<bool(const VEScene&)>& chosen) {
  return DeleteIf(&project, project.pSceneList, chosen, ReleaseScene);
}

int DeleteScene(VEScene& scene) {
  if (scene.project) {
    // Compares addresses only, so the test never reads the scene while it is being erased. After
    // success `scene` no longer exists.
    return DeleteScenesIf(*scene.project, [&](const VEScene& other) { return &other == &scene; });
  }
  Unattached<VEScene>::Take(scene);
  return kOk;
}

int DeleteClipsIf(VEScene& scene, const std::function<bool(const VEMedia&)>& chosen) {
  return DeleteIf(scene.project, scene.pMediaList, chosen, ReleaseClip);
}

int DeleteTracksIf(VirtualVideo& project, const std::function<bool(const VEAudioMedia&)>& chosen) {
  return DeleteIf(&project, project.pAudioList, chosen, ReleaseTrack);
}

}  // namespace tavrel
