#pragma once

#include <deque>

#include "media/geometry.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Gives one progressive frame for each frame that it is given, with the same `pts`. Progressive
/// video passes straight through; interlaced video comes out one frame late.
class Deinterlacer {
 public:
  void Push(FramePtr frame);

  /// Releases the frame that waits for its successor.
  void Finish();

  /// Null when no frame is ready.
  FramePtr Pop();

  /// Whether frames are being filtered, so that each needs its neighbours.
  bool IsActive() const { return graph_ != nullptr; }

 private:
  bool BuildGraph(const AVFrame& frame);
  void CollectOutput();

  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  Size size_;  ///< Of the frames that the graph was built for.
  int format_ = AV_PIX_FMT_NONE;
  std::deque<FramePtr> ready_;
};

}  // namespace tavrel
