/*
 * Keeps the list of effect entries and turns display crops into crops of the stored pixels.
 * Entries are appended in the order in which the effect engines walk them. Resetting the cache
 * keeps their parameters and windows, so their pictures are made again when next needed.
 */
#include "engine/effect/filter_ctx.h"

#include "engine/effect/placement.h"
#include "media/probe.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

bool HoldsPicture(const std::string& path) { return !IsEmpty(DetectMediaTypeWithAttr(path).size); }

}  // namespace

int apiFilterAddFilter(FilterCtx& filter, const EffectParams& params, TimeRange window) {
  LogDebug("apiFilterAddFilter transparency_in:%d transparency_out:%d gray_png:%s\n",
           params.transparency_in, params.transparency_out,
           params.gray_picture ? params.gray_picture->path.c_str() : "");
  if (params.gray_picture && !HoldsPicture(params.gray_picture->path)) {
    return Fail(ErrorKind::MediaNotOpened);
  }
  filter.entries.push_back({.params = params, .window = window});
  return kOk;
}

void apiFilterSetTimeRange(FilterCtx& filter, TimeRange window) {
  if (!filter.entries.empty()) filter.entries.front().window = window;
}

void apiFilterResetCache(FilterCtx& filter) {
  for (FilterEntry& entry : filter.entries) entry.cache = {};
}

Rect StoredCrop(const SourcePicture& source, const Rect& crop) {
  if (!source.picture || IsEmpty(source.display_size) || IsClipRectEmpty(crop)) return crop;
  const Size display = source.display_size;
  if (source.oriented) {
    // Oriented pixels are already turned, so only the flip and the decoded size remain to be
    // applied. In the other case the crop is turned first, so that both sizes passed to
    // ScaleClipRect lie the same way round.
    return ScaleClipRect(display, source.picture->size, Flipped(crop, display, source.flip));
  }
  return ScaleClipRect(Turned(display, source.angle), source.picture->size,
                       RotateClipRect(display, source.angle, crop));
}

}  // namespace tavrel
