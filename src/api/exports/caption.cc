/*
 * Creates captions and edits them inside a project. A caption starts as a clip outside any scene,
 * then either gets a caption scene of its own or joins a group scene, which is added to the
 * project by a separate call. Once it is in a caption scene, its timeline and on/off state belong
 * to that scene, while its rectangle, fades and animation stay with the clip and go through the
 * general clip setters. Group scenes can also carry mask files and a rectangle for them.
 */
#include "tavrel/caption.h"

#include "api/exports/project_access.h"
#include "api/model/ownership.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

// Wraps a loose caption in a new scene that starts with the caption's timeline. Ownership moves
// from the unattached clips into the scene, and from there into the project. A caption that
// already has a scene is refused before anything moves.
int AddWithOwnScene(VirtualVideo& project, VEMedia& caption) {
  std::unique_ptr<VEScene> scene = CreateScene(SceneKind::Caption, caption.settings.timeline);
  if (!scene || caption.scene) return Fail(ErrorKind::BadArgument);
  AppendClip(*scene, Unattached<VEMedia>::Take(caption));
  const int result = AddScene(project, scene);
  // A scene still held here was not taken over by AddScene. The clip goes back among the
  // unattached ones before the scene is destroyed, so the host's handle keeps its clip, and the
  // pointer to the dying scene is cleared.
  if (scene) Unattached<VEMedia>::Keep(TakeFrom(scene->pMediaList, caption)).scene = nullptr;
  return result;
}

bool IsInCaptionScene(const VEMedia& clip) { return clip.scene && IsCaptionScene(*clip.scene); }

/// 1 when the handles are those of a project and of a clip that is in no other; else a failure.
int CheckCaption(TavrelProject* project, TavrelClip* caption) {
  // The empty body makes the lookup in WithMember the whole check.
  return WithMember<VEMedia>(project, caption, [](VirtualVideo&, VEMedia&) { return kOk; });
}

// Callers check their own arguments and pass the outcome as `valid`, so bad arguments and a scene
// that is not for captions end in the same failure, with `change` never run.
template <typename Change>
int EditMasks(TavrelProject* project, TavrelScene* scene, bool valid, Change&& change) {
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& record) {
    if (!valid || !IsCaptionScene(record)) return Fail(ErrorKind::BadArgument);
    return ChangeSettings(record, [&](SceneSettings& settings) { change(settings.masks); });
  });
}

}  // namespace

TavrelClip* qvVECreateCaption(TavrelProject* project, const char* path, int64_t start, int64_t end,
                              float left, float top, float right, float bottom) {
  const Rect place = ShowRectOf(left, top, right, bottom);
  const bool valid = IsPath(path) && IsSaneTime(start) && IsSaneTime(end) && IsSaneRect(place);
  return HandleOrNull<TavrelClip>([&](TavrelClip*& handle) {
    return WithProject(project, [&](VirtualVideo& creator) {
      // Invalid arguments skip CreateClip, so no file is touched for them; they share the failure
      // below with a clip that could not be created.
      std::unique_ptr<VEMedia> caption = valid ? CreateClip(path) : nullptr;
      if (!caption) return Fail(ErrorKind::BadArgument);
      LogKernel("qvVECreateCaption %s\n", path);
      caption->creator = &creator;
      caption->settings.timeline = {start, end};
      caption->settings.rtShow = place;
      caption->settings.display_mode = DisplayMode::Stretch;
      // The clip is fully set up before it is handed over, because `caption` no longer owns it
      // after the move.
      handle = Unattached<VEMedia>::Keep(std::move(caption)).handle.get();
      return kOk;
    });
  });
}

int qvVEAddCaption(TavrelProject* project, TavrelScene* scene, TavrelClip* caption) {
  // Without a scene, the caption gets one of its own; otherwise it joins the given group, which
  // must be a caption scene.
  if (!scene) return WithMember<VEMedia>(project, caption, AddWithOwnScene);
  return WithMember<VEScene>(project, scene, [&](VirtualVideo&, VEScene& group) {
    VEMedia* added = VEMedia::Handle::Find(caption);
    return added && IsCaptionScene(group) ? AttachClip(group, *added)
                                          : Fail(ErrorKind::BadArgument);
  });
}

int qvVESetCaptionTimeLine(TavrelProject* project, TavrelClip* caption, int64_t start,
                           int64_t end) {
  if (!IsRange(start, end)) return Fail(ErrorKind::BadArgument);
  return WithMember<VEMedia>(project, caption, [&](VirtualVideo&, VEMedia& record) {
    const auto move = [&](auto& settings) { settings.timeline = {start, end}; };
    // In a caption scene, the scene's timeline is the one to move. Before that the time is stored
    // on the clip, and AddWithOwnScene later copies it to the new scene.
    return IsInCaptionScene(record) ? ChangeSettings(*record.scene, move)
                                    : ChangeSettings(record, move);
  });
}

int qvVESetCaptionShowRect(TavrelProject* project, TavrelClip* caption, float left, float top,
                           float right, float bottom) {
  const int checked = CheckCaption(project, caption);
  // A negative result is a failure and is passed on unchanged; the clip setter takes no project,
  // so membership has to be checked first.
  return checked < 0 ? checked : qvVESetMediaShowRect(caption, left, top, right, bottom);
}

int qvVESetCaptionFadeTime(TavrelProject* project, TavrelClip* caption, int64_t fade_in,
                           int64_t fade_out) {
  const int checked = CheckCaption(project, caption);
  return checked < 0 ? checked : qvVESetMediaViewFadeTime(caption, fade_in, fade_out);
}

int qvVESetCaptionAnimation(TavrelProject* project, TavrelClip* caption, int animation) {
  const int checked = CheckCaption(project, caption);
  return checked < 0 ? checked : qvVESetMediaCaptionAnimation(caption, animation);
}

int qvVESetCaptionAnimationTime(TavrelProject* project, TavrelClip* caption, int64_t time) {
  const int checked = CheckCaption(project, caption);
  return checked < 0 ? checked : qvVESetMediaCaptionAnimationTime(caption, time);
}

int qvVESetCaptionStatus(TavrelProject* project, TavrelClip* caption, int status) {
  return WithMember<VEMedia>(project, caption, [&](VirtualVideo&, VEMedia& record) {
    // The state is kept on the scene, so for a caption outside a caption scene the call succeeds
    // and changes nothing.
    if (!IsInCaptionScene(record)) return kOk;
    return ChangeSettings(*record.scene,
                          [&](SceneSettings& settings) { settings.disabled = status != 1; });
  });
}

int qvVESetCaptionBigSizePath(TavrelProject* project, TavrelClip* caption, const char* path) {
  if (const int checked = CheckCaption(project, caption); checked < 0) return checked;
  return SetClipField(caption, &ClipSettings::big_path, OrEmpty(path), IsOptionalPath(path));
}

int qvVEDeleteCaption(TavrelProject* project, TavrelClip* caption) {
  return WithMember<VEMedia>(project, caption, [](VirtualVideo&, VEMedia& record) {
    // The scene must already belong to a project. What is deleted is the whole scene, not just
    // this clip, which matters when the clip is one of a group.
    const bool listed = IsInCaptionScene(record) && record.scene->project;
    return listed ? DeleteScene(*record.scene) : Fail(ErrorKind::BadArgument);
  });
}

int qvVEClearCaptions(TavrelProject* project) {
  return WithProject(project,
                     [](VirtualVideo& record) { return DeleteScenesIf(record, IsCaptionScene); });
}

int qvSetCaptionShowTopMost(int flag, void* /*unused*/) {
  // Nothing is stored: a nonzero flag is simply accepted, and 0 is refused.
  return flag != 0 ? kOk : Fail(ErrorKind::BadArgument);
}

int qvVEAddGroupCaption(TavrelProject* project, TavrelScene* scene) {
  return WithMember<VEScene>(project, scene, [](VirtualVideo& owner, VEScene& group) {
    return IsCaptionScene(group) ? AttachScene(owner, group) : Fail(ErrorKind::BadArgument);
  });
}

int qvVESetGroupCaptionMaskVideo1(TavrelProject* project, TavrelScene* scene, const char* path,
                                  int side_by_side) {
  return EditMasks(project, scene, IsPath(path), [&](CaptionMasks& masks) {
    // Replaces the whole mask setup, so a separate mask file from an earlier call is dropped. Only
    // the rectangle is carried over, which lets the host set files and rectangle in either order.
    masks = {path, {}, side_by_side > 0, masks.mask_video_rect};
  });
}

int qvVESetGroupCaptionMaskVideo2(TavrelProject* project, TavrelScene* scene,
                                  const char* picture_path, const char* mask_path) {
  const bool valid = IsPath(picture_path) && IsPath(mask_path);
  return EditMasks(project, scene, valid, [&](CaptionMasks& masks) {
    // Here picture and mask are two files, so the side-by-side flag is reset in case an earlier
    // call had set it.
    masks = {picture_path, mask_path, false, masks.mask_video_rect};
  });
}

int qvVESetGroupCaptionMaskVideoShowRect(TavrelProject* project, TavrelScene* scene, float left,
                                         float top, float right, float bottom) {
  const Rect place = ShowRectOf(left, top, right, bottom);
  return EditMasks(project, scene, IsSaneRect(place),
                   [&](CaptionMasks& masks) { masks.mask_video_rect = place; });
}

int qvVEUpdateGroupCaptionTimeline(TavrelProject* project, TavrelClip* caption, int64_t start,
                                   int64_t end) {
  // For a caption in a group scene this moves the timeline of the scene, not of the single clip.
  return qvVESetCaptionTimeLine(project, caption, start, end);
}

int qvVEDeleteGroupCaption(TavrelProject* project, TavrelClip* caption) {
  return qvVEDeleteCaption(project, caption);
}
