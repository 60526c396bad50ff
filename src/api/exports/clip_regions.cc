/*
 * Keeps three lists on a clip: mosaic areas, logo areas and zooms. The exported calls only choose
 * a list and build a value; shared templates do the adding, updating, deleting and clearing.
 * Adding returns a handle that is stored beside the value, and later calls find the item by that
 * handle within the same clip and list.
 */
#include <algorithm>

#include "api/exports/project_access.h"
#include "tavrel/clip_look.h"

using namespace tavrel;

namespace {

constexpr int64_t kDefaultZoomDuration = 2 * kSecond;

// A pointer to the list member, which lets one template serve every list. Handle and value types
// follow from it, and the value type picks the matching IsValid.
template <typename Handle, typename Value>
using ItemList = std::vector<ListItem<Handle, Value>> ClipSettings::*;

bool IsValid(const Rect& rect) { return IsRegion(rect); }

bool IsValid(const ZoomItem& zoom) {
  return IsSaneTime(zoom.start) && IsDuration(zoom.duration) && IsRegion(zoom.rect);
}

ZoomItem Zoom(int64_t start, int64_t duration, const Rect& rect) {
  // A duration of 0 is replaced before validation, so it means two seconds both when adding and
  // when updating; an update with 0 does not keep the old length.
  return {
      .start = start, .duration = duration == 0 ? kDefaultZoomDuration : duration, .rect = rect};
}

template <typename Handle, typename Value>
Handle* AddItem(TavrelClip* clip, ItemList<Handle, Value> list, const Value& value) {
  return HandleOrNull<Handle>([&](Handle*& handle) {
    // The handle is made first because the list entry needs it. It goes into the list only if the
    // value is valid and the clip is found.
    handle = NewHandle<Handle>();
    return EditClip(clip, IsValid(value), [&](ClipSettings& settings) {
      (settings.*list).push_back({handle, value});
    });
  });
}

/// Calls `change(items, item)` with an iterator to the item behind `handle`.
template <typename Handle, typename Value, typename Change>
int EditItem(TavrelClip* clip, ItemList<Handle, Value> list, Handle* handle, Change change) {
  return WithClip(clip, [&](VEMedia& record) {
    // Works on a copy, which SetClipSettings then puts in place as a whole. The iterator points
    // into this copy and must not be used once the copy has been moved.
    ClipSettings settings = record.settings;
    auto& items = settings.*list;
    const auto item = std::ranges::find(items, handle, &ListItem<Handle, Value>::handle);
    // Reached for a null handle, an item already deleted, or one from another clip or list; the
    // clip is left as it was.
    if (item == items.end()) return Fail(ErrorKind::BadArgument);
    change(items, item);
    return SetClipSettings(record, std::move(settings));
  });
}

template <typename Handle, typename Value>
int UpdateItem(TavrelClip* clip, ItemList<Handle, Value> list, Handle* handle, const Value& value) {
  if (!IsValid(value)) return Fail(ErrorKind::BadArgument);
  // Only the value is overwritten. The handle beside it stays, so the host can go on using it.
  return EditItem(clip, list, handle, [&](auto& /*items*/, auto item) { item->value = value; });
}

template <typename Handle, typename Value>
int DeleteItem(TavrelClip* clip, ItemList<Handle, Value> list, Handle* handle) {
  // Erasing ends the life of the iterator, which EditItem allows for by not using it after the
  // change.
  return EditItem(clip, list, handle, [](auto& items, auto item) { items.erase(item); });
}

template <typename Handle, typename Value>
int ClearItems(TavrelClip* clip, ItemList<Handle, Value> list) {
  // Clearing an empty list is no error. Handles to the removed items are no longer found
  // afterwards.
  return EditClip(clip, true, [&](ClipSettings& settings) { (settings.*list).clear(); });
}

}  // namespace

TavrelRegion* qvVEMediaAddMosaic(TavrelClip* clip, float left, float top, float right,
                                 float bottom) {
  // The rectangle must have an area and its sides in order: left 0.6 with right 0.2 is refused,
  // not swapped.
  return AddItem(clip, &ClipSettings::mosaic_list, Rect{left, top, right, bottom});
}

int qvVEMediaUpdateMosaic(TavrelClip* clip, TavrelRegion* mosaic, float left, float top,
                          float right, float bottom) {
  return UpdateItem(clip, &ClipSettings::mosaic_list, mosaic, Rect{left, top, right, bottom});
}

int qvVEMediaDeleteMosaic(TavrelClip* clip, TavrelRegion* mosaic) {
  return DeleteItem(clip, &ClipSettings::mosaic_list, mosaic);
}

int qvVEMediaClearMosaic(TavrelClip* clip) { return ClearItems(clip, &ClipSettings::mosaic_list); }

TavrelRegion* qvVEMediaAddDeLogo(TavrelClip* clip, float left, float top, float right,
                                 float bottom) {
  // Logo areas share their handle type with mosaics but live in a separate list, so the compiler
  // will not catch a mosaic handle passed to a logo call; the search by handle does.
  return AddItem(clip, &ClipSettings::delogo_list, Rect{left, top, right, bottom});
}

int qvVEMediaUpdateDeLogo(TavrelClip* clip, TavrelRegion* logo, float left, float top, float right,
                          float bottom) {
  return UpdateItem(clip, &ClipSettings::delogo_list, logo, Rect{left, top, right, bottom});
}

int qvVEMediaDeleteDeLogo(TavrelClip* clip, TavrelRegion* logo) {
  return DeleteItem(clip, &ClipSettings::delogo_list, logo);
}

int qvVEMediaClearDeLogo(TavrelClip* clip) { return ClearItems(clip, &ClipSettings::delogo_list); }

TavrelZoom* qvVEMediaAddZoom(TavrelClip* clip, int64_t start, int64_t duration, float left,
                             float top, float right, float bottom) {
  return AddItem(clip, &ClipSettings::zoom_list, Zoom(start, duration, {left, top, right, bottom}));
}

int qvVEMediaUpdateZoom(TavrelClip* clip, TavrelZoom* zoom, float left, float top, float right,
                        float bottom, int64_t start, int64_t duration) {
  // Mind the argument order: the times come last in this call but first when adding, and Zoom
  // takes them first.
  return UpdateItem(clip, &ClipSettings::zoom_list, zoom,
                    Zoom(start, duration, {left, top, right, bottom}));
}

int qvVEMediaDeleteZoom(TavrelClip* clip, TavrelZoom* zoom) {
  return DeleteItem(clip, &ClipSettings::zoom_list, zoom);
}

int qvVEMediaClearZoom(TavrelClip* clip) { return ClearItems(clip, &ClipSettings::zoom_list); }
