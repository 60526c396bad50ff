#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frame_list.h"
#include "render/compose/frame_alike.h"
#include "render/gl/fbo_pool.h"

// Most of a slideshow is still pictures that stand for seconds in the same place and look. What
// they draw onto a canvas is kept from frame to frame, so that a frame which shows them again
// draws nothing of them.

namespace tavrel {

/// A canvas's pixels as they were once drawn. They never change.
struct KeptCanvas {
  FboTarget target;
  bool opaque = false;
  uint64_t id = 0;  ///< Unique among all kept canvases, so that a key can name one.
};

/// All that the pixels of a kept canvas follow from: either a run of still layers drawn from its
/// blank ground, or a whole-picture filter drawn over another kept canvas.
struct CanvasKey {
  Size size;
  bool black_ground = false;
  Size frame_size;
  std::vector<FrameLayer> layers;  ///< Bottom first.
  uint64_t source = 0;             ///< The KeptCanvas::id below the filter.
  std::string filter;              ///< The path of its program.
  double duration = 0;             ///< The filter's, in seconds.
};

/// Keeps the canvases that consecutive frames draw alike, and frees those that no frame asks for.
class CanvasCache {
 public:
  /// The kept canvas of `key`, or null. Without one, `worth_keeping` tells whether the frame before
  /// drew the same, so that the caller should keep what it draws now.
  std::shared_ptr<const KeptCanvas> Find(const CanvasKey& key, bool& worth_keeping);

  /// The kept canvas of `key`, when it is opaque; else null. Unlike Find, it notes no sight of a
  /// key that it does not hold.
  std::shared_ptr<const KeptCanvas> FindOpaque(const CanvasKey& key);

  /// Keeps a copy of what `drawn` holds as the canvas of `key`.
  std::shared_ptr<const KeptCanvas> Keep(CanvasKey key, const FboTarget& drawn, bool opaque);

  /// Ends a frame.
  void DeleteIdleCanvases();

 private:
  struct Entry {
    CanvasKey key;
    std::shared_ptr<KeptCanvas> canvas;  ///< Null while the key has been seen only once.
    int idle_frames = 0;
  };

  std::list<Entry>::iterator Locate(const CanvasKey& key);

  std::list<Entry> entries_;
  uint64_t last_id_ = 0;
};

}  // namespace tavrel
