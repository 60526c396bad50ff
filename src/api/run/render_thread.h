#pragma once

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "render/renderer.h"

namespace tavrel {

/// A GL context and the thread that draws with it, until the object is destroyed.
class RenderThread {
 public:
  /// Returns when the context is ready, or with its failure. A `window` of 0 is off screen.
  static int Start(WindowId window, std::unique_ptr<RenderThread>& started);
  ~RenderThread();

  OpenglCtx& gl() const { return *gl_; }

 private:
  void ThreadOpenglPreviewRender(WindowId window, std::promise<int> ready);
  void ThreadOpenglEditRender(std::promise<int> ready);
  void Run(WindowId window, int (*loop)(OpenglCtx&), std::promise<int>& ready);

  OpenglPtr gl_;
  std::thread thread_;
};

/// The off-screen contexts that draw export and snapshot frames, each made when a frame first needs
/// it. Two threads may draw at once, each with a context of its own.
class EditRenderers {
 public:
  static constexpr size_t kMost = 2;

  int Draw(const FrameList& frame, KernelPixFmt format, PixelView target);

 private:
  // An idle context, or a new one while there are fewer than kMost.
  int Acquire(std::unique_ptr<RenderThread>& renderer);
  void Release(std::unique_ptr<RenderThread> renderer);

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::unique_ptr<RenderThread>> idle_;
  size_t count_ = 0;  ///< Idle or drawing.
};

}  // namespace tavrel
