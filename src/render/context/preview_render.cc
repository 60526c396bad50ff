#include <algorithm>

#include "platform/log.h"
#include "render/compose/compositor.h"
#include "render/compose/warm_up.h"
#include "render/context/opengl_ctx.h"

namespace tavrel {
namespace {

// The longest that a window which was uncovered or resized between frames waits for its picture.
constexpr std::chrono::milliseconds kRepairInterval{50};

std::optional<Size> WindowSize(OpenglCtx& gl) {
  const auto geometry = gl.window->Geometry();
  if (geometry) return Size{geometry->width, geometry->height};
  gl.window_gone = true;
  return std::nullopt;
}

// The largest even size inside the window that has the picture's shape.
Size Fitted(Size picture, Size window) {
  Size fitted = window;
  if (!IsEmpty(picture)) {
    const int64_t width = int64_t{window.height} * picture.width / picture.height;
    const int64_t height = int64_t{window.width} * picture.height / picture.width;
    fitted = {static_cast<int>(std::min<int64_t>(width, window.width)),
              static_cast<int>(std::min<int64_t>(height, window.height))};
  }
  return {std::max(fitted.width / 2 * 2, 1), std::max(fitted.height / 2 * 2, 1)};
}

// Draws the picture at the size `fitted`, centred between black bars.
void Letterbox(const FboTarget& picture, Size fitted, GLuint target, Size window) {
  const Size size = picture.texture.size();
  const int x = (window.width - fitted.width) / 2;
  const int y = (window.height - fitted.height) / 2;

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, window.width, window.height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.fbo.name());
  glBlitFramebuffer(0, 0, size.width, size.height, x, y, x + fitted.width, y + fitted.height,
                    GL_COLOR_BUFFER_BIT, size == fitted ? GL_NEAREST : GL_LINEAR);
}

// For a driver that cannot draw in the window itself.
int SendPixels(OpenglCtx& gl, const FboTarget& picture, Size fitted, Size window) {
  const PooledFbo sheet = gl.painter->targets.TakePooledFbo(window);
  Letterbox(picture, fitted, sheet->fbo.name(), window);
  Picture pixels = AllocPicture(KernelPixFmt::BgraPicture, window);
  if (!pixels) return Fail(ErrorKind::OutOfMemory);
  const int result = MapPackPixelBufferOjecet(gl, *sheet, pixels.fmt, pixels.View());
  if (result == kOk) gl.window->PutPixels(pixels.pixels.get(), window.width, window.height);
  return result;
}

int Present(OpenglCtx& gl, const FboTarget& picture, Size fitted, Size window) {
  if (!gl.context->IsOnWindow()) return SendPixels(gl, picture, fitted, window);
  Letterbox(picture, fitted, 0, window);
  if (!gl.context->SwapBuffers()) LogKernel("PreviewRender SwapBuffers Failed");
  return TakeGlErrors();
}

// A step that cannot be drawn is left out of the picture, which is better than a frozen one.
int ShowFrame(OpenglCtx& gl, const FrameList& frame) {
  gl.window->TakeDamage();
  const std::optional<Size> window = WindowSize(gl);
  if (!window) return 0;
  const Size fitted = Fitted(frame.size, *window);
  if (frame.flags & kFrameRebuilt) gl.painter->programs.ForgetFailures();
  gl.shown.reset();
  gl.shown = RenderFrameList(*gl.painter, frame, fitted);
  gl.keeps_window_painted = true;
  return Present(gl, gl.shown->target(), fitted, *window);
}

// The frame itself is not kept: its callbacks may no longer be called.
int RepairWindow(OpenglCtx& gl) {
  if (gl.window_gone || !gl.window->TakeDamage()) return 0;
  const std::optional<Size> window = WindowSize(gl);
  if (!window || !gl.shown || !gl.keeps_window_painted) return 0;
  gl.painter->targets.DeleteIdleTargets();
  return Present(gl, gl.shown->target(), Fitted(gl.painter->frame_size, *window), *window);
}

// Playback starts from a rebuilt frame, which may have programs to compile and pictures to upload.
// If the clock ran meanwhile, the frames after it would be dropped.
bool HandOver(HandOff& hand_off, HandOff::Job show, int flags) {
  if (flags & kFrameRebuilt) return hand_off.Call(show);
  return flags & kFrameMustShow ? hand_off.Post(std::move(show)) : hand_off.Offer(std::move(show));
}

}  // namespace

int PreviewRender(OpenglCtx& gl) {
  CatchFailures([&] { return WarmUp(*gl.painter); });
  gl.hand_off.Serve([&] { CatchFailures([&] { return RepairWindow(gl); }); }, kRepairInterval);
  ReleaseGLResources(gl);
  return kOk;
}

bool IsWindowGone(const OpenglCtx& gl) { return gl.window_gone; }

int apiOpenGLPreviewRenderFrame(OpenglCtx& gl, const FrameList& frame) {
  if (gl.window_gone) return Fail(ErrorKind::OpenGl);
  LogDebug("apiOpenGLPreviewRenderFrame pts:%ld", frame.pts);
  HandOff::Job show = [&gl, frame] { CatchFailures([&] { return ShowFrame(gl, frame); }); };
  const bool taken = HandOver(gl.hand_off, std::move(show), frame.flags);
  if (!taken) LogDebug("apiOpenGLPreviewRenderFrame discard");
  return kOk;
}

}  // namespace tavrel
