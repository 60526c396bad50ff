/*
 * Compares two frames by their records, to tell whether drawing the second would give the pixels
 * of the first. DrawnAlike walks both layer lists in step and sends each pair to the rule for its
 * format: group layers, whole-picture filters, or pictures. Pictures must pass IsStill on both
 * sides before LooksAlike compares their fields. Doubt counts as a difference, because a wrong
 * "alike" would show a stale picture while a wrong "different" only costs a redraw.
 */
#include "render/compose/frame_alike.h"

#include <algorithm>
#include <concepts>

#include "render/program/host_shader.h"

namespace tavrel {
namespace {

bool SameData(const FilterItem& a, const FilterItem& b) {
  // The kinds must match first, since std::get below throws when the other item holds another
  // type.
  if (a.data.index() != b.data.index()) return false;
  return std::visit(
      [&](const auto& value) {
        using Data = std::decay_t<decltype(value)>;
        // Types with an equality of their own are compared by it; the two parameter structs are
        // compared field by field. A field added to either must be added here too, or a change in
        // it would go unnoticed.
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

// Order counts: the same items in another sequence are taken as different.
bool SameFilter(const FilterItemList& a, const FilterItemList& b) {
  return std::ranges::equal(a, b, [](const FilterItem& x, const FilterItem& y) {
    return x.id == y.id && x.start == y.start && x.end == y.end && SameData(x, y);
  });
}

bool SameOverlay(const std::optional<FrameOverlay>& a, const std::optional<FrameOverlay>& b) {
  if (!a || !b) return !a && !b;
  // The key stands for the pixels, so of the pictures themselves only their presence is compared.
  return a->key == b->key && a->mark1 == b->mark1 && a->mark2 == b->mark2 &&
         static_cast<bool>(a->picture) == static_cast<bool>(b->picture);
}

// Zooms, animations and face searches follow the clock, and blend modes the canvas below.
bool FollowsClockOrCanvas(const FilterItem& item) {
  // Both the id and the type of the data are tested, so an item counts if either gives it away.
  return item.id == VFT_ID_ANIMATION || item.id == VFT_ID_BLEND || item.id == VFT_ID_DLIB_FACE ||
         std::holds_alternative<ZoomItem>(item.data) ||
         std::holds_alternative<DlibFaceParam>(item.data);
}

// A group layer shows its members through its opacity, adjustments, placement, wipe and shader
// transition; the last two move with its progress.
bool GroupsAlike(const FrameLayer& a, const FrameLayer& b) {
  const bool moves = (a.overlay && a.overlay->picture) ||
                     FindFilterData<std::string>(a.filter, VFT_ID_TRANSITION) != nullptr;
  return a.groupId == b.groupId && a.show == b.show && a.rotation == b.rotation &&
         a.pivot == b.pivot && a.transparency == b.transparency &&
         a.motion_param.part == b.motion_param.part && SameOverlay(a.overlay, b.overlay) &&
         SameFilter(a.filter, b.filter) && (!moves || a.progress == b.progress);
}

// A whole-picture filter draws the same over the same pixels when its program ignores the clock.
// The mosaic has no clock; other listed filters are not looked into.
bool FiltersAlike(const FrameLayer& a, const FrameLayer& b) {
  if (a.show != b.show || !SameFilter(a.filter, b.filter)) return false;
  // With equal progress and duration the filter's clock reads the same in both frames, so even a
  // moving filter draws alike.
  if (a.progress == b.progress &&
      a.motion_param.effect_duration == b.motion_param.effect_duration) {
    return true;
  }
  const auto item = std::ranges::find_if(
      a.filter, [](const FilterItem& candidate) { return candidate.id < VFT_ID_GRAY; });
  if (item == a.filter.end() || item->id == VFT_ID_MOSAIC) return true;
  const auto* path = std::get_if<std::string>(&item->data);
  // Only a host shader named by a path can be looked into. Any other filter is taken to move.
  return item->id == VFT_ID_SHADER && path && !MayFollowClock(HostShaderKind::Filter, *path);
}

bool LayersAlike(const FrameLayer& a, const FrameLayer& b) {
  // Host callbacks and blend trees cannot be judged from the records, so one on either side
  // settles it.
  if (a.fmt != b.fmt || a.groupId != b.groupId || a.user_draw.callback || b.user_draw.callback ||
      !a.blend_trees.empty() || !b.blend_trees.empty()) {
    return false;
  }
  if (a.fmt == KernelPixFmt::Group) return GroupsAlike(a, b);
  if (a.fmt == KernelPixFmt::Composite) return FiltersAlike(a, b);
  // IsStill must come first, because LooksAlike reads through both picture pointers without a
  // test.
  return IsStill(a) && IsStill(b) && LooksAlike(a, b);
}

}  // namespace

bool IsStill(const FrameLayer& layer) {
  // A layer needs a nonzero resource id, and its overlay a nonzero key, since these stand for the
  // pixels in the comparison.
  return layer.picture && layer.resourceId != 0 && !layer.user_draw.callback &&
         layer.blend_trees.empty() && (!layer.overlay || layer.overlay->key != 0) &&
         std::ranges::none_of(layer.filter, FollowsClockOrCanvas);
}

// Progress is not compared. Both layers must hold a picture.
bool LooksAlike(const FrameLayer& a, const FrameLayer& b) {
  return a.fmt == b.fmt && a.resourceId == b.resourceId && a.picture->size == b.picture->size &&
         a.clip == b.clip && a.angle == b.angle && a.flip == b.flip && a.show == b.show &&
         a.rotation == b.rotation && a.pivot == b.pivot && a.points == b.points &&
         a.transparency == b.transparency && SameOverlay(a.overlay, b.overlay) &&
         SameFilter(a.filter, b.filter);
}

bool DrawnAlike(const FrameList& a, const FrameList& b) {
  // Lists of different length are unequal, and layers are paired by position.
  return a.size == b.size && std::ranges::equal(a.layers, b.layers, LayersAlike);
}

}  // namespace tavrel
