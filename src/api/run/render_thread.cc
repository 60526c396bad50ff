/*
 * Gives each GL context a thread that creates it, reports the outcome through a promise and then
 * runs a render loop until the RenderThread is destroyed. EditRenderers lends such off-screen
 * threads to callers of Draw and keeps them for reuse. A caller holds a renderer alone between
 * Acquire and Release.
 */
#include "api/run/render_thread.h"

#include "platform/error.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

// Hands over the context only when both steps succeed. After a failure gl_ is therefore still
// null, and the destructor has no loop to stop.
int CreateContext(WindowId window, OpenglPtr& ready) {
  OpenglPtr gl;
  if (const int result = apiOpenGLCreateWindows(window, gl); result < 0) return result;
  if (const int result = apiOpenGLInitContext(*gl); result < 0) return result;
  ready = std::move(gl);
  return kOk;
}

}  // namespace

int RenderThread::Start(WindowId window, std::unique_ptr<RenderThread>& started) {
  auto renderer = std::make_unique<RenderThread>();
  std::promise<int> ready;
  std::future<int> outcome = ready.get_future();
  renderer->thread_ =
      window ? std::thread(&RenderThread::ThreadOpenglPreviewRender, renderer.get(), window,
                           std::move(ready))
             : std::thread(&RenderThread::ThreadOpenglEditRender, renderer.get(), std::move(ready));
  // Blocks until Run has set gl_ or failed. On failure the renderer is destroyed here, which joins
  // its thread, and `started` is left as it was.
  if (const int result = outcome.get(); result < 0) return SetLastError(result);
  started = std::move(renderer);
  return kOk;
}

RenderThread::~RenderThread() {
  // The loop has to be told to stop first, or the join would not return.
  if (gl_) apiOpenGLStopRender(*gl_);
  if (thread_.joinable()) thread_.join();
}

void RenderThread::ThreadOpenglPreviewRender(WindowId window, std::promise<int> ready) {
  NameThisThread("tavrel-gl-view");
  Run(window, PreviewRender, ready);
}

void RenderThread::ThreadOpenglEditRender(std::promise<int> ready) {
  NameThisThread("tavrel-gl-edit");
  Run(0, apiOpenGLEncodeRenderScreen, ready);
}

void RenderThread::Run(WindowId window, int (*loop)(OpenglCtx&), std::promise<int>& ready) {
  // The renderer writes to the display, which may be gone.
  BlockBrokenPipesInThisThread();
  const int created = CatchFailures([&] { return CreateContext(window, gl_); });
  ready.set_value(created);
  if (created < 0) return;
  if (const int result = CatchFailures([&] { return loop(*gl_); }); result < 0)
    SetLastError(result);
}

int EditRenderers::Acquire(std::unique_ptr<RenderThread>& renderer) {
  {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !idle_.empty() || count_ < kMost; });
    if (!idle_.empty()) {
      renderer = std::move(idle_.back());
      idle_.pop_back();
      return kOk;
    }
    // The place is counted under the lock, but the context is made outside it, so other threads
    // can go on acquiring and releasing meanwhile. With two counted and none idle, a third caller
    // waits.
    ++count_;
  }
  const int result = RenderThread::Start(0, renderer);
  if (result < 0) {
    const std::lock_guard lock(mutex_);
    // Gives the place back and wakes a waiter, which may now try to make a context itself.
    --count_;
    released_.notify_one();
  }
  return result;
}

void EditRenderers::Release(std::unique_ptr<RenderThread> renderer) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(renderer));
  released_.notify_one();
}

int EditRenderers::Draw(const FrameList& frame, KernelPixFmt format, PixelView target) {
  std::unique_ptr<RenderThread> renderer;
  if (const int result = Acquire(renderer); result < 0) return result;
  const int result = apiOpenGLEncodeRenderData(renderer->gl(), frame, format, target);
  // Done after a failed drawing too, or the pool would be short of a renderer from then on.
  Release(std::move(renderer));
  return result;
}

}  // namespace tavrel
