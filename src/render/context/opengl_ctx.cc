/*
 * Opens, reads back and tears down the OpenGL state that one render loop works with. OpenContext
 * picks a window or off-screen context and checks it, apiOpenGLInitContext then adds the painter,
 * and the loop that serves gl.hand_off ends by freeing it all through ReleaseGLResources.
 * apiOpenGLWaitRenderIdle and apiOpenGLStopRender act on the loop through that same hand-off. A
 * separate probe fills the version string that CheckedOpenGLVersion returns.
 */
#include "render/context/opengl_ctx.h"

#include <mutex>
#include <thread>

#include "media/picture/pixel_ops.h"
#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

std::atomic<int> nGLCount = 0;

std::mutex g_mutexGLVersion;
std::string g_szGLVersion;

std::string CurrentVersion() {
  std::string version = GlText(GL_VERSION);
  LogKernel("GL_VERSION:%s", version.c_str());
  return version;
}

// A driver that gives no list gets the benefit of the doubt.
bool HasRequiredExtensions() {
  const std::string extensions = GlText(GL_EXTENSIONS);
  if (extensions.empty()) return true;
  bool complete = true;
  for (const char* name :
       {"GL_ARB_vertex_array_object", "GL_EXT_framebuffer_object", "GL_ARB_framebuffer_object"}) {
    if (HasGlExtension(name)) continue;
    LogKernel("not %s", name);
    complete = false;
  }
  if (!complete) LogKernel("%s", extensions.c_str());
  return complete;
}

// Only an OpenGL that will do has its version given out.
int ProbeOpenGl() {
  const auto context = EglContext::OffScreen();
  if (!context) return 0;
  const std::string version = CurrentVersion();
  const bool usable = HasRequiredExtensions();
  const std::lock_guard lock(g_mutexGLVersion);
  g_szGLVersion = usable ? version : "";
  return usable ? kOk : 0;
}

// Where the window gives no context but takes pixels, an off-screen context stands in, and frames
// are read back and sent to the window. The closing checks query OpenGL itself, so they have to
// follow the choice of context.
int OpenContext(OpenglCtx& gl, WindowId window) {
  if (window == 0) {
    gl.context = EglContext::OffScreen();
    if (!gl.context) return Fail(ErrorKind::OpenGl);
  } else {
    gl.window = HostWindow::Open(window);
    if (!gl.window) return Fail(ErrorKind::BadArgument);
    gl.context = EglContext::OnWindow(window);
    if (!gl.context && gl.window->TakesPixels()) gl.context = EglContext::OffScreen();
    if (!gl.context) return Fail(ErrorKind::OpenGl);
  }
  return !CurrentVersion().empty() && HasRequiredExtensions() ? kOk : Fail(ErrorKind::OpenGl);
}

}  // namespace

int apiOpenGLCheckStatus() {
  // The caller may have a context of its own current, which a probe on its thread would displace.
  int result = 0;
  std::thread([&] {
    NameThisThread("tavrel-glcheck");
    result = CatchFailures(ProbeOpenGl);
  }).join();
  // Any other code that CatchFailures hands back becomes 0, so the caller sees just kOk or 0.
  return result == kOk ? kOk : 0;
}

std::string CheckedOpenGLVersion() {
  const std::lock_guard lock(g_mutexGLVersion);
  return g_szGLVersion;
}

int apiOpenGLCreateWindows(WindowId window, OpenglPtr& created) {
  auto gl = std::make_unique<OpenglCtx>();
  if (const int result = OpenContext(*gl, window); result != kOk) return result;
  // This logs the count before the new context is added, while destruction logs it after the
  // removal: a lone context shows 0 both times.
  LogKernel("apiOpenGLCreateWindows preview:%d nGLCount:%d obj:%p", window != 0, nGLCount++,
            static_cast<void*>(gl.get()));
  created.reset(gl.release());
  return kOk;
}

int apiOpenGLInitContext(OpenglCtx& gl) {
  if (!LoadGlEntryPoints()) return Fail(ErrorKind::OpenGl);
  gl.reads_top_down = HasGlExtension("GL_MESA_pack_invert");
  glDisable(GL_DITHER);
  gl.painter = std::make_unique<Painter>();
  gl.painter->UseBaseProgram("");
  gl.painter->Note(TakeGlErrors());
  return gl.painter->result;
}

// The caller waits for the pixels, so a pixel-pack buffer in between would only add a copy.
int MapPackPixelBufferOjecet(const OpenglCtx& gl, const FboTarget& picture, KernelPixFmt format,
                             PixelView target) {
  glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo.name());
  // OpenGL wants the row length in pixels, not bytes: a stride of 7,680 at 4 bytes a pixel gives
  // 1,920.
  glPixelStorei(GL_PACK_ROW_LENGTH, target.stride / kBytesPerPixel);
  if (gl.reads_top_down) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  glReadPixels(0, 0, target.size.width, target.size.height, GL_RGBA, GL_UNSIGNED_BYTE, target.data);
  // Drivers are slow to read in any order but the frame buffer's own.
  if (format != KernelPixFmt::Rgba) SwapRedAndBlue(target);
  // OpenGL's row 0 is the bottom one, so the rows are turned over here unless the driver has done
  // it while reading.
  if (!gl.reads_top_down) ReverseRows(target);
  const int result = TakeGlErrors();
  if (result != kOk) LogError("MapPackPixelBufferOjecet error:%d", result);
  return result;
}

// Deleting GL objects takes a live context, so the canvas and the painter go before it. A second
// call finds everything null and does nothing.
void ReleaseGLResources(OpenglCtx& gl) {
  gl.shown.reset();
  gl.painter.reset();
  gl.context.reset();
  gl.window.reset();
}

void apiOpenGLlDestroyWindows(OpenglCtx* gl) {
  LogKernel("apiOpenGLlDestroyWindows nGLCount:%d obj:%p", --nGLCount, static_cast<void*>(gl));
  delete gl;
}

void apiOpenGLWaitRenderIdle(OpenglCtx& gl) {
  // The wait has to come first: a frame still being shown sets the flag to true, and would undo an
  // earlier reset.
  gl.hand_off.WaitIdle();
  gl.keeps_window_painted = false;
}

void apiOpenGLStopRender(OpenglCtx& gl) {
  LogKernel("apiOpenGLStopRender");
  gl.hand_off.Stop();
}

}  // namespace tavrel
