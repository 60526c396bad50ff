#include "platform/log.h"
#include "render/compose/compositor.h"
#include "render/context/opengl_ctx.h"

namespace tavrel {
namespace {

int EncodeRender(OpenglCtx& gl, const FrameList& frame, KernelPixFmt format, PixelView target) {
  Painter& painter = *gl.painter;
  Canvas picture = RenderFrameList(painter, frame, target.size);
  if (painter.result == kOk) return MapPackPixelBufferOjecet(gl, picture.target(), format, target);
  // This ends the export. The next one starts afresh: the host may have repaired its shader, and a
  // picture that did not upload must not pass for one that did.
  painter.textures = {};
  painter.kept_canvases = {};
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
