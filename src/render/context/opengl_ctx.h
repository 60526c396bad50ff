#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "platform/egl_context.h"
#include "render/compose/canvas.h"
#include "render/context/hand_off.h"
#include "render/renderer.h"

namespace tavrel {

struct OpenglCtx {
  // The render thread's alone. Each of these needs the ones above it for as long as it lives.
  std::unique_ptr<HostWindow> window;  ///< Null off the screen.
  std::unique_ptr<EglContext> context;
  std::unique_ptr<Painter> painter;
  std::optional<Canvas> shown;  ///< The picture in the window.
  bool reads_top_down = false;  ///< Whether the driver can reverse the rows as it reads them.

  HandOff hand_off;
  std::atomic<bool> window_gone = false;
  /// Whether the window is ours to repair: from a frame on until the host has waited for the last.
  std::atomic<bool> keeps_window_painted = false;
};

/// Reads a picture of the target's size back, top row first. `format` is KernelPixFmt::Rgba or
/// KernelPixFmt::BgraPicture.
int MapPackPixelBufferOjecet(const OpenglCtx& gl, const FboTarget& picture, KernelPixFmt format,
                             PixelView target);

/// Ends a render loop: frees every GL object and the context.
void ReleaseGLResources(OpenglCtx& gl);

}  // namespace tavrel
