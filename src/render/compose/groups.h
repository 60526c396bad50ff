#pragma once

#include <list>
#include <vector>

#include "engine/frame/frame_list.h"
#include "render/compose/sprite.h"

namespace tavrel {

/// What all Group layers with one id say together. It points into the frame.
struct LayerGroup {
  /// Whether laying the members straight over what is below gives the same picture.
  bool IsPlain() const;

  int id = 0;
  std::vector<const FrameLayer*> members;
  const FrameLayer* drawn_at = nullptr;  ///< Null for a group that shows through a transition.

  float opacity = 1;
  Adjustments adjustments;
  const FrameOverlay* wipe = nullptr;  ///< The grey picture.
  double wipe_progress = 0;
  const FrameLayer* moved = nullptr;  ///< The layer that takes the group out of its place.

  bool outgoing = false;
  const FrameLayer* transition = nullptr;  ///< The layer that names a shader transition.
  const LayerGroup* from = nullptr;        ///< The outgoing partner of that transition.
};

/// The groups of a frame, with their shader transitions paired.
std::list<LayerGroup> FindGroups(const FrameList& frame);

/// How far the transition is that a Group layer plays all or half of, from 0 to 100.
double TransitionProgress(const FrameLayer& layer);

}  // namespace tavrel
