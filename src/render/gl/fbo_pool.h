#pragma once

#include <list>

#include "platform/owner.h"
#include "render/gl/texture.h"

namespace tavrel {

/// A frame buffer with one colour texture. Every one holds an upright picture in OpenGL's row order
/// (the bottom row at t = 0), with premultiplied alpha.
struct FboTarget {
  GlFramebuffer fbo;
  Texture texture;
  bool in_use = false;
  int idle_frames = 0;
};

/// A frame buffer of its own, outside any pool.
FboTarget MakeFboTarget(Size size);

/// Copies all pixels of `from` into `to`, which has its size. It changes the frame-buffer bindings.
void CopyFboTarget(const FboTarget& from, const FboTarget& to);

inline void ReturnPooledFbo(FboTarget* target) { target->in_use = false; }
using PooledFbo = Owner<FboTarget, ReturnPooledFbo>;

/// Lends frame buffers out, and keeps them from one frame to the next. It outlives its loans.
class FboPool {
 public:
  /// Its contents are stale. It may change the frame-buffer binding.
  PooledFbo TakePooledFbo(Size size);

  /// Ends a frame: frees the frame buffers that are no longer asked for.
  void DeleteIdleTargets();

 private:
  std::list<FboTarget> targets_;
};

}  // namespace tavrel
