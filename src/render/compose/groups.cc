/*
 * Gathers the Group layers of a frame into one record per id and pairs the groups that take part
 * in shader transitions. FindGroups first merges the Group layers, then hands out the members, and
 * only then pairs, because pairing reads the merged flags. The results point into the frame and
 * into each other, so the frame must outlive them.
 */
#include "render/compose/groups.h"

#include <algorithm>

namespace tavrel {
namespace {

bool IsMoved(const FrameLayer& layer, Size frame_size) {
  // An empty show means that no placement was given. A show equal to the whole frame counts as a
  // move only when it is rotated.
  return layer.show != Rect{} && (layer.show != WholeOf(frame_size) || layer.rotation != 0);
}

void Merge(LayerGroup& group, const FrameLayer& layer, Size frame_size) {
  group.drawn_at = &layer;
  // Opacities multiply, so two layers at 0.5 leave 0.25. For the other settings the last layer
  // that has one wins.
  group.opacity *= OpacityOf(layer);
  if (Adjustments own = AdjustmentsOf(layer.filter); own != Adjustments{}) {
    group.adjustments = std::move(own);
  }
  if (layer.overlay && layer.overlay->picture) {
    group.wipe = &*layer.overlay;
    group.wipe_progress = TransitionProgress(layer);
  }
  if (IsMoved(layer, frame_size)) group.moved = &layer;
  if (FilterItemListFind(layer.filter, VFT_ID_TRANSITION_FROM)) group.outgoing = true;
  if (FindFilterData<std::string>(layer.filter, VFT_ID_TRANSITION)) group.transition = &layer;
}

bool LeadsTo(const LayerGroup* group, const LayerGroup& origin) {
  while (group && group != &origin) group = group->from;
  return group != nullptr;
}

// Gives each incoming group the nearest free outgoing one on the side that `begin` runs towards. A
// short scene can be incoming and outgoing at once, which makes a chain, but never a ring.
template <typename Iterator>
void PairTransitions(Iterator begin, Iterator end) {
  for (Iterator to = begin; to != end; ++to) {
    if (!to->transition || to->from) continue;
    const Iterator from = std::find_if(to, end, [&](const LayerGroup& group) {
      // The search starts at the incoming group itself, which LeadsTo rules out. A null drawn_at
      // marks a group that is already taken.
      return group.outgoing && group.drawn_at && !LeadsTo(&group, *to);
    });
    if (from == end) continue;
    to->from = &*from;
    // The pair is drawn at the later of the two places. A null place stays null: that group is
    // itself shown through another transition.
    if (to->drawn_at) to->drawn_at = std::max(to->drawn_at, from->drawn_at);
    from->drawn_at = nullptr;
  }
}

}  // namespace

bool LayerGroup::IsPlain() const {
  return opacity >= 1 && adjustments == Adjustments{} && !wipe && !moved;
}

std::list<LayerGroup> FindGroups(const FrameList& frame) {
  // A list keeps its elements in place as it grows, which the pointers between groups rely on.
  std::list<LayerGroup> groups;
  for (const FrameLayer& layer : frame.layers) {
    if (layer.fmt != KernelPixFmt::Group || layer.groupId < 0) continue;
    auto group = std::ranges::find(groups, layer.groupId, &LayerGroup::id);
    if (group == groups.end()) group = groups.insert(group, {.id = layer.groupId});
    Merge(*group, layer, frame.size);
  }
  // A second walk is needed because a member may come before its Group layer.
  for (const FrameLayer& layer : frame.layers) {
    const auto group = std::ranges::find(groups, layer.groupId, &LayerGroup::id);
    if (layer.fmt != KernelPixFmt::Group && group != groups.end()) group->members.push_back(&layer);
  }
  // The outgoing scene usually lies below the incoming one.
  PairTransitions(groups.rbegin(), groups.rend());
  // This picks up incoming groups still without a partner, whose outgoing scene lies above them.
  PairTransitions(groups.begin(), groups.end());
  return groups;
}

double TransitionProgress(const FrameLayer& layer) {
  const ProgressPart part = layer.motion_param.part;
  if (part == ProgressPart::Whole) return layer.progress;
  // At progress 60 the first half gives 30 and the second half 80.
  return (layer.progress + (part == ProgressPart::SecondHalf ? 100 : 0)) / 2;
}

}  // namespace tavrel
