/*
 * Creates scenes and clips for a host and adds, changes and deletes them. A scene, or a clip made
 * on its own, starts out in the `Unattached` store and is known to the host only by its handle
 * until it is attached. Edits look the record up by handle and hold the project's lock if it is in
 * a project. Simple settings are changed on a copy that then replaces the old ones, whereas a new
 * timeline goes through `MoveScene`, which may have to stretch a clip along with the scene.
 */
#include "tavrel/scene.h"

#include "api/exports/project_access.h"
#include "api/model/ownership.h"
#include "platform/log.h"
#include "tavrel/caption.h"

using namespace tavrel;

namespace {

// `Keep` takes over the ownership, so the handle stays valid after this returns. When no scene
// could be created, the host gets null.
TavrelScene* NewScene(SceneKind kind, TimeRange timeline) {
  return CatchToNull([&]() -> TavrelScene* {
    std::unique_ptr<VEScene> scene = CreateScene(kind, timeline);
    return scene ? Unattached<VEScene>::Keep(std::move(scene)).handle.get() : nullptr;
  });
}

template <typename Change>
int EditScene(TavrelScene* handle, Change&& change) {
  // A null handle counts as success and changes nothing.
  if (!handle) return kOk;
  return WithScene(handle, [&](VEScene& scene) { return ChangeSettings(scene, change); });
}

/// A lone picture, or the clip of a scene above the normal ones, goes on filling its scene.
VEMedia* ClipThatFillsScene(const VEScene& scene) {
  if (scene.pMediaList.empty()) return nullptr;
  VEMedia& first = *scene.pMediaList.front();
  const bool lone_picture =
      scene.pMediaList.size() == 1 && first.source.nMediaType == MediaType::Picture;
  // The clip's timeline counts from the scene's start, so a scene from 2 to 7 is filled by a clip
  // from 0 to 5. A clip that was given any other window keeps it when the scene moves.
  const bool fills = first.settings.timeline == TimeRange{0, scene.settings.timeline.Length()};
  return fills && (lone_picture || scene.nType != SceneKind::Normal) ? &first : nullptr;
}

int MoveScene(VEScene& scene, TimeRange timeline) {
  // Has to be found before the exchange, since the test compares the clip with the scene's old
  // length.
  VEMedia* filling = ClipThatFillsScene(scene);
  // Running this twice restores the old state, as `timeline` holds the previous range after the
  // first swap; that is why one lambda serves as both arguments below. Moving a scene from 0–5 to
  // 10–18 sets a filling clip's end to 8, and a second run brings back 0–5 and the end of 5.
  const auto exchange = [&] {
    std::swap(scene.settings.timeline, timeline);
    if (filling) filling->settings.timeline.end = scene.settings.timeline.Length();
    scene.dirty = true;
    return kOk;
  };
  return EditProject(scene.project, exchange, exchange);
}

}  // namespace

TavrelScene* qvVECreateScene(int64_t start, int64_t end) {
  return NewScene(SceneKind::Normal, {start, end});
}

TavrelScene* qvVECreatePIPScene(int64_t start, int64_t end) {
  return NewScene(SceneKind::PictureInPicture, {start, end});
}

// The project is not used: like the other kinds, the scene belongs to none until it is added.
TavrelScene* qvVECreateGroupCaption(TavrelProject* /*project*/, int64_t start, int64_t end) {
  return NewScene(SceneKind::GroupCaption, {start, end});
}

int qvVEAddScene(TavrelProject* project, TavrelScene* scene) {
  LogKernel("qvVEAddScene hScene:%p", static_cast<void*>(scene));
  // A scene that already belongs to another project is refused before `AttachScene` is reached.
  return WithMember<VEScene>(project, scene, AttachScene);
}

int qvVEDeleteScene(TavrelScene* scene) {
  LogKernel("qvVEDeleteScene IN! ");
  return WithScene(scene, DeleteScene);
}

int qvVERemoveScene(TavrelScene* scene) { return qvVEDeleteScene(scene); }

int qvVEClearScenes(TavrelProject* project) {
  return WithProject(project, [](VirtualVideo& record) {
    // Caption scenes are kept.
    return DeleteScenesIf(record, std::not_fn(IsCaptionScene));
  });
}

int qvVERemoveAllScene(TavrelProject* project) { return qvVEClearScenes(project); }

int qvVEUpdateSceneTimeline(TavrelScene* scene, int64_t start, int64_t end) {
  // `IsRange` takes an end of 0 as open, so it would pass 5 to 0. A scene needs a real end, hence
  // the second test; 0 to 0 still passes.
  if (!IsRange(start, end) || end < start) {
    LogKernel("qvVEUpdateSceneTimeline Failed! timeline_start:%ld timeline_end:%ld", start, end);
    return Fail(ErrorKind::BadArgument);
  }
  LogKernel("qvVEUpdateSceneTimeline in timeline_start:%ld timeline_end:%ld", start, end);
  return WithScene(scene, [&](VEScene& record) {
    // Only a scene that is in a project can be moved, as the move is made through `EditProject`.
    return record.project ? MoveScene(record, {start, end}) : Fail(ErrorKind::BadArgument);
  });
}

int qvVESetSceneRepeat(TavrelScene* scene, int repeat) {
  return EditScene(scene, [&](SceneSettings& settings) { settings.repeat = repeat != 0; });
}

int qvVESetSceneStatus(TavrelScene* scene, int status) {
  return EditScene(scene, [&](SceneSettings& settings) { settings.disabled = status == 0; });
}

int qvVESetPIPSceneLevel(TavrelProject* project, TavrelScene* scene, int level) {
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& record) {
    // A negative level is ignored, not refused, but the project and scene must still be found
    // first.
    if (level < 0) return kOk;
    return ChangeSettings(record, [&](SceneSettings& settings) { settings.pip_level = level; });
  });
}

TavrelClip* qvVESceneCreateMedia(const char* path) {
  return HandleOrNull<TavrelClip>([&](TavrelClip*& handle) {
    std::unique_ptr<VEMedia> clip = IsPath(path) ? CreateClip(path) : nullptr;
    if (!clip) return Fail(ErrorKind::BadArgument);
    // The handle comes from the stored record, which stays in `Unattached` until
    // `qvVESceneAddMediaHandle` puts it in a scene.
    handle = Unattached<VEMedia>::Keep(std::move(clip)).handle.get();
    return kOk;
  });
}

int qvVESceneAddMediaHandle(TavrelScene* scene, TavrelClip* clip) {
  return WithScene(scene, [&](VEScene& record) {
    // Looked up inside the callback because `Find` gives a bare pointer that keeps nothing alive.
    // If the scene is in a project, its lock is already held here.
    VEMedia* added = VEMedia::Handle::Find(clip);
    return added ? AttachClip(record, *added) : Fail(ErrorKind::BadArgument);
  });
}

TavrelClip* qvVESceneAddMedia(TavrelScene* scene, const char* path) {
  return HandleOrNull<TavrelClip>([&](TavrelClip*& handle) {
    // The file is probed before `WithScene` takes the lock, so a slow read does not hold up other
    // calls on the project.
    std::unique_ptr<VEMedia> clip = IsPath(path) ? CreateClip(path) : nullptr;
    if (!clip) return Fail(ErrorKind::BadArgument);
    LogKernel("qvVESceneAddMedia hScene:%p szPath\xA3\xBA%s", static_cast<void*>(scene), path);
    // Read first, because `AddClip` is given the owning pointer itself and may empty it. If adding
    // fails, `HandleOrNull` drops this handle and returns null.
    handle = clip->handle.get();
    return WithScene(scene, [&](VEScene& record) { return AddClip(record, clip); });
  });
}

int qvVESceneDeleteMedia(TavrelClip* clip) {
  return WithClip(clip, [](VEMedia& record) {
    if (!record.scene) return Fail(ErrorKind::BadArgument);
    // Compares addresses, so another clip of the same file in the scene stays.
    return DeleteClipsIf(*record.scene, [&](const VEMedia& other) { return &other == &record; });
  });
}

int qvVESceneRemoveMedia(TavrelClip* clip) { return qvVESceneDeleteMedia(clip); }

int qvVESceneClearMedia(TavrelScene* scene) {
  return WithScene(scene, [](VEScene& record) {
    return DeleteClipsIf(record, [](const VEMedia&) { return true; });
  });
}

int qvVESceneRemoveAllMedia(TavrelScene* scene) { return qvVESceneClearMedia(scene); }
