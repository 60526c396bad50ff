/*
 * Keeps drawn canvases in a list that is searched by key, and hands them out as shared pointers,
 * so a canvas outlives its entry while somebody shows it. The first Find of a key only enters it;
 * the next one reports that it is worth keeping, and the caller passes its pixels to Keep. Each
 * use sets an entry's age back to 0, and DeleteIdleCanvases raises it at the end of a frame.
 */
#include "render/compose/canvas_cache.h"

#include <algorithm>

namespace tavrel {
namespace {

constexpr int kMaxIdleFrames = 2;

bool SameKey(const CanvasKey& a, const CanvasKey& b) {
  return a.size == b.size && a.black_ground == b.black_ground && a.frame_size == b.frame_size &&
         a.source == b.source && a.filter == b.filter && a.duration == b.duration &&
         std::ranges::equal(a.layers, b.layers, LooksAlike);
}

}  // namespace

std::list<CanvasCache::Entry>::iterator CanvasCache::Locate(const CanvasKey& key) {
  return std::ranges::find_if(entries_,
                              [&](const Entry& candidate) { return SameKey(candidate.key, key); });
}

std::shared_ptr<const KeptCanvas> CanvasCache::Find(const CanvasKey& key, bool& worth_keeping) {
  worth_keeping = false;
  const auto entry = Locate(key);
  if (entry == entries_.end()) {
    entries_.push_back({.key = key});
    return nullptr;
  }
  entry->idle_frames = 0;
  worth_keeping = !entry->canvas;
  return entry->canvas;
}

std::shared_ptr<const KeptCanvas> CanvasCache::FindOpaque(const CanvasKey& key) {
  const auto entry = Locate(key);
  if (entry == entries_.end() || !entry->canvas || !entry->canvas->opaque) return nullptr;
  entry->idle_frames = 0;
  return entry->canvas;
}

std::shared_ptr<const KeptCanvas> CanvasCache::Keep(CanvasKey key, const FboTarget& drawn,
                                                    bool opaque) {
  // A target of its own, because the one drawn on goes on being drawn over.
  auto kept = std::make_shared<KeptCanvas>(KeptCanvas{
      .target = MakeFboTarget(drawn.texture.size()), .opaque = opaque, .id = ++last_id_});
  CopyFboTarget(drawn, kept->target);
  const auto entry = Locate(key);
  if (entry != entries_.end()) {
    entry->canvas = kept;
    entry->idle_frames = 0;
  } else {
    entries_.push_back({.key = std::move(key), .canvas = kept});
  }
  return kept;
}

void CanvasCache::DeleteIdleCanvases() {
  // A key without a canvas that is entered in one frame has age 1 at its end, and goes at 2 if the
  // next frame does not ask for it. With a canvas it goes at 3, after two frames without use.
  for (Entry& entry : entries_) ++entry.idle_frames;
  // A key seen once is of use only to the next frame.
  entries_.remove_if(
      [](const Entry& entry) { return entry.idle_frames > (entry.canvas ? kMaxIdleFrames : 1); });
}

}  // namespace tavrel
