#include "media/picture/pixel_ops.h"
#include "platform/log.h"
#include "render/compose/compositor.h"
#include "render/context/opengl_ctx.h"

namespace tavrel {
namespace {

// The caller waits for the pixels, so a pixel-pack buffer in between would only add a copy.
int ReadBack(const OpenglCtx& gl, const FboTarget& picture, KernelPixFmt format, PixelView target) {
  glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo.name());
  glPixelStorei(GL_PACK_ROW_LENGTH, target.stride / kBytesPerPixel);
  if (gl.reads_top_down) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  glReadPixels(0, 0, target.size.width, target.size.height, GL_RGBA, GL_UNSIGNED_BYTE, target.data);
  // Drivers are slow to read in any order but the frame buffer's own.
  if (format != KernelPixFmt::Rgba) SwapRedAndBlue(target);
  if (!gl.reads_top_down) ReverseRows(target);
  return TakeGlErrors();
}

int EncodeRender(OpenglCtx& gl, const FrameList& frame, KernelPixFmt format, PixelView target) {
  Painter& painter = *gl.painter;
  Canvas picture = RenderFrameList(painter, frame, target.size);
  if (painter.result == kOk) return ReadBack(gl, picture.target(), format, target);
  // This ends the export. The next one starts afresh: the host may have repaired its shader, and a
  // picture that did not upload must not pass for one that did.
  painter.textures = {};
  painter.programs.ForgetFailures();
  return painter.result;
}

}  // namespace

int apiOpenGLEncodeRenderScreen(OpenglCtx& gl) {
  gl.hand_off.Serve();
  ReleaseGLResources(gl);
  return kOk;
}

int apiOpenGLEncodeRenderData(OpenglCtx& gl, const FrameList& frame, KernelPixFmt format,
                              PixelView target) {
  if (!target.data || IsEmpty(target.size) || target.stride % kBytesPerPixel != 0 ||
      target.stride / kBytesPerPixel < target.size.width) {
    return Fail(ErrorKind::BadArgument);
  }
  LogDebug("apiOpenGLEncodeRenderData pts:%ld", frame.pts);
  int result = 0;
  const bool drawn = gl.hand_off.Call(
      [&] { result = CatchFailures([&] { return EncodeRender(gl, frame, format, target); }); });
  return drawn ? result : Fail(ErrorKind::General);
}

}  // namespace tavrel
