#pragma once

#include <future>
#include <memory>
#include <thread>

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

}  // namespace tavrel
