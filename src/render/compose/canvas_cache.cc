#include "render/compose/canvas_cache.h"

#include <algorithm>
#include <concepts>

namespace tavrel {
namespace {

constexpr int kMaxIdleFrames = 2;

bool SameData(const FilterItem& a, const FilterItem& b) {
  if (a.data.index() != b.data.index()) return false;
  return std::visit(
      [&](const auto& value) {
        using Data = std::decay_t<decltype(value)>;
        if constexpr (std::equality_comparable<Data>) {
          return value == std::get<Data>(b.data);
        } else if constexpr (std::same_as<Data, BeautyParam>) {
          const auto& other = std::get<BeautyParam>(b.data);
          return value.blur == other.blur && value.bright == other.bright &&
                 value.tone == other.tone;
        } else if constexpr (std::same_as<Data, ChromaKeyParam>) {
          const auto& other = std::get<ChromaKeyParam>(b.data);
          return value.key_rgb1 == other.key_rgb1 && value.key_rgb2 == other.key_rgb2 &&
                 value.alpha_lower == other.alpha_lower && value.alpha_upper == other.alpha_upper &&
                 value.edge_size == other.edge_size;
        } else {
          return false;  // It holds code, which cannot be compared.
        }
      },
      a.data);
}

bool SameFilter(const FilterItemList& a, const FilterItemList& b) {
  return std::ranges::equal(a, b, [](const FilterItem& x, const FilterItem& y) {
    return x.id == y.id && x.start == y.start && x.end == y.end && SameData(x, y);
  });
}

bool SameOverlay(const std::optional<FrameOverlay>& a, const std::optional<FrameOverlay>& b) {
  if (!a || !b) return !a && !b;
  return a->key == b->key && a->mark1 == b->mark1 && a->mark2 == b->mark2 &&
         static_cast<bool>(a->picture) == static_cast<bool>(b->picture);
}

// Of two still layers: the pixels behind a key never change.
bool LooksAlike(const FrameLayer& a, const FrameLayer& b) {
  return a.fmt == b.fmt && a.resourceId == b.resourceId && a.picture->size == b.picture->size &&
         a.clip == b.clip && a.angle == b.angle && a.flip == b.flip && a.show == b.show &&
         a.rotation == b.rotation && a.pivot == b.pivot && a.points == b.points &&
         a.transparency == b.transparency && SameOverlay(a.overlay, b.overlay) &&
         SameFilter(a.filter, b.filter);
}

bool SameKey(const CanvasKey& a, const CanvasKey& b) {
  return a.size == b.size && a.black_ground == b.black_ground && a.frame_size == b.frame_size &&
         a.source == b.source && a.filter == b.filter && a.duration == b.duration &&
         std::ranges::equal(a.layers, b.layers, LooksAlike);
}

// Zooms, animations and face searches follow the clock, and blend modes the canvas below.
bool FollowsClockOrCanvas(const FilterItem& item) {
  return item.id == VFT_ID_ANIMATION || item.id == VFT_ID_BLEND || item.id == VFT_ID_DLIB_FACE ||
         std::holds_alternative<ZoomItem>(item.data) ||
         std::holds_alternative<DlibFaceParam>(item.data);
}

}  // namespace

bool IsStill(const FrameLayer& layer) {
  return layer.picture && layer.resourceId != 0 && !layer.user_draw.callback &&
         layer.blend_trees.empty() && (!layer.overlay || layer.overlay->key != 0) &&
         std::ranges::none_of(layer.filter, FollowsClockOrCanvas);
}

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

std::shared_ptr<const KeptCanvas> CanvasCache::Keep(CanvasKey key, const FboTarget& drawn,
                                                    bool opaque) {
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
  for (Entry& entry : entries_) ++entry.idle_frames;
  // A key seen once is of use only to the next frame.
  entries_.remove_if(
      [](const Entry& entry) { return entry.idle_frames > (entry.canvas ? kMaxIdleFrames : 1); });
}

}  // namespace tavrel
