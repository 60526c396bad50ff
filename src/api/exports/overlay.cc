/*
 * Adds, changes and clears scenes that consist of one clip: overlays, stickers, filters and
 * mosaics. Each kind is described by a recipe of times, place and filter, and a single builder
 * turns the recipe and a clip into a scene. Overlays and stickers bring a clip made from a file,
 * whereas filters and mosaics get a placeholder. The host receives the scene's handle, which the
 * sticker's update call takes later.
 */
#include "tavrel/overlay.h"

#include "api/exports/project_access.h"
#include "api/model/ownership.h"

using namespace tavrel;

namespace {

// Places are given as left, top, right and bottom, in shares of the frame.
constexpr Rect kWholeFrame{0, 0, 1, 1};

/// What tells one of these scenes of a single clip from another.
struct SceneRecipe {
  // The filter and mosaic calls rely on this default and name no kind of their own.
  SceneKind kind = SceneKind::Filter;
  TimeRange timeline;
  Rect place = kWholeFrame;
  FilterItem filter;
};

// Puts the clip into a new scene and gives the scene to the project. The handle is written only
// after the recipe and the clip have been accepted, so an early refusal leaves it untouched.
int AddSceneOfOneClip(TavrelProject* project, const SceneRecipe& recipe,
                      std::unique_ptr<VEMedia> clip, TavrelScene*& handle) {
  std::unique_ptr<VEScene> scene = CreateScene(recipe.kind, recipe.timeline);
  // CreateScene and the callers' clip makers report failure by a null pointer, so both are tested
  // here, before either is used.
  if (!scene || !clip || !IsSaneRect(recipe.place)) return Fail(ErrorKind::BadArgument);
  clip->settings.rtShow = recipe.place;
  scene->filter = recipe.filter;
  AppendClip(*scene, std::move(clip));
  // Read now, because the branch below moves the scene away and leaves this pointer empty.
  handle = scene->handle.get();

  // A filter may be made before it has a project and is then kept aside. Mosaics are of the same
  // kind, so this holds for them too; overlays and stickers go on to the project lookup.
  if (!project && recipe.kind == SceneKind::Filter) {
    Unattached<VEScene>::Keep(std::move(scene));
    return kOk;
  }
  return WithProject(project, [&](VirtualVideo& record) { return AddScene(record, scene); });
}

TavrelScene* AddMediaScene(TavrelProject* project, const char* path, DisplayMode mode,
                           const SceneRecipe& recipe) {
  return HandleOrNull<TavrelScene>([&](TavrelScene*& handle) {
    std::unique_ptr<VEMedia> clip = IsPath(path) ? CreateClip(path) : nullptr;
    if (!clip) return Fail(ErrorKind::BadArgument);
    clip->settings.display_mode = mode;
    clip->settings.repeat = true;
    return AddSceneOfOneClip(project, recipe, std::move(clip), handle);
  });
}

int ClearScenesOfKind(TavrelProject* project, SceneKind kind) {
  return WithProject(project, [&](VirtualVideo& record) {
    // While the project plays, the call answers Busy and removes no scene.
    if (IsPlaying(record)) return Fail(ErrorKind::Busy);
    return DeleteScenesIf(record, [&](const VEScene& scene) { return scene.nType == kind; });
  });
}

// A right or bottom of 0 or less means the far edge of the frame. So 0.5, 0.5, 0, 0 becomes 0.5,
// 0.5, 1, 1, the lower right quarter.
Rect StickerPlace(float left, float top, float right, float bottom) {
  return {left, top, right <= 0 ? 1 : right, bottom <= 0 ? 1 : bottom};
}

}  // namespace

TavrelScene* qvVEAddOverlay(TavrelProject* project, const char* path, int64_t start, int64_t end) {
  // The recipe names no place, so an overlay covers the whole frame.
  return AddMediaScene(project, path, DisplayMode::Fill, {SceneKind::Overlay, {start, end}});
}

TavrelScene* qvVEAddSticker(TavrelProject* project, const char* path, int64_t start, int64_t end,
                            float left, float top, float right, float bottom) {
  return AddMediaScene(project, path, DisplayMode::Stretch,
                       {SceneKind::Sticker, {start, end}, StickerPlace(left, top, right, bottom)});
}

TavrelScene* qvVEAddStickerScene(TavrelProject* project, const char* path, int64_t start,
                                 int64_t end, float left, float top, float right, float bottom) {
  return qvVEAddSticker(project, path, start, end, left, top, right, bottom);
}

int qvVEUpdateStickerShowRect(TavrelScene* sticker, float left, float top, float right,
                              float bottom) {
  // By the rules that placed it, or a right or bottom of 0 would mirror it.
  const Rect place = StickerPlace(left, top, right, bottom);
  if (!IsSaneRect(place)) return Fail(ErrorKind::BadArgument);
  return WithScene(sticker, [&](VEScene& scene) {
    // A scene without clips has nothing to move, and this counts as success.
    if (scene.pMediaList.empty()) return kOk;
    // A sticker's scene is built with one clip, so changing the first one moves the whole sticker.
    return ChangeSettings(*scene.pMediaList.front(),
                          [&](ClipSettings& settings) { settings.rtShow = place; });
  });
}

int qvVEClearOverlay(TavrelProject* project) {
  return ClearScenesOfKind(project, SceneKind::Overlay);
}

int qvVEClearSticker(TavrelProject* project) {
  return ClearScenesOfKind(project, SceneKind::Sticker);
}

// An id that is not listed does not fail the call: the scene is still added, with the filter that
// a fresh recipe holds.
TavrelScene* qvVESetFilter(TavrelProject* project, int id, int64_t start, int64_t end) {
  return HandleOrNull<TavrelScene>([&](TavrelScene*& handle) {
    SceneRecipe recipe{.timeline = {start, end}};
    // Any other id would be taken for one of the built-in effects.
    if (IsListedFilter(id)) recipe.filter.id = static_cast<VideoFilterType>(id);
    return AddSceneOfOneClip(project, recipe, CreatePlaceholderClip(), handle);
  });
}

TavrelScene* qvVEAddFilter(TavrelProject* project, const char* path, int64_t start, int64_t end) {
  return HandleOrNull<TavrelScene>([&](TavrelScene*& handle) {
    if (!IsPath(path)) return Fail(ErrorKind::BadArgument);
    const SceneRecipe recipe{.timeline = {start, end}, .filter = {VFT_ID_SHADER, path}};
    // The effect has no picture of its own, but the builder refuses a scene without a clip, so a
    // placeholder takes that place.
    return AddSceneOfOneClip(project, recipe, CreatePlaceholderClip(), handle);
  });
}

TavrelScene* qvVEAddMosaic(TavrelProject* project, float left, float top, float right, float bottom,
                           int64_t start, int64_t end) {
  return HandleOrNull<TavrelScene>([&](TavrelScene*& handle) {
    SceneRecipe recipe{.timeline = {start, end}, .place = {left, top, right, bottom}};
    // The region is judged as the host gave it. Unlike a sticker's, a right or bottom of 0 is not
    // replaced by 1.
    if (!IsRegion(recipe.place)) return Fail(ErrorKind::BadArgument);
    recipe.filter.id = VFT_ID_MOSAIC;
    return AddSceneOfOneClip(project, recipe, CreatePlaceholderClip(), handle);
  });
}

int qvVClearFilters(TavrelProject* /*project*/) { return kOk; }

int qvVEUpdateMosaicRect(TavrelProject* /*project*/, TavrelScene* /*mosaic*/, float /*left*/,
                         float /*top*/, float /*right*/, float /*bottom*/) {
  return kOk;
}
