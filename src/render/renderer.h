#pragma once

#include <string>

#include "engine/frame/frame_list.h"
#include "platform/owner.h"
#include "platform/window.h"

namespace tavrel {

/// 1 when this machine's OpenGL has all that the renderer needs, else 0.
int apiOpenGLCheckStatus();

/// The GL_VERSION text that the last check found; empty before that, and when it failed.
std::string CheckedOpenGLVersion();

/// One GL context with all that is drawn through it. It is made, set up and run on one thread.
struct OpenglCtx;

/// Frees the record: on the render thread when no loop ran, else on any thread once it has ended.
void apiOpenGLlDestroyWindows(OpenglCtx* gl);
using OpenglPtr = Owner<OpenglCtx, apiOpenGLlDestroyWindows>;

// On the render thread, in this order: create, set up, then one of the two loops.

/// A context on the host's window, or an off-screen one for a `window` of 0.
int apiOpenGLCreateWindows(WindowId window, OpenglPtr& created);
int apiOpenGLInitContext(OpenglCtx& gl);

/// The loops draw the frames handed in until apiOpenGLStopRender, then release every GL object.
int PreviewRender(OpenglCtx& gl);
int apiOpenGLEncodeRenderScreen(OpenglCtx& gl);

// On any other thread, as soon as the context is set up.

/// Shows the frame, letterboxed, and waits for that only if it is a rebuilt one. A frame that is
/// not forced is dropped while the renderer is busy. Fails once the window is gone.
int apiOpenGLPreviewRenderFrame(OpenglCtx& gl, const FrameList& frame);

/// Whether the renderer has found its window destroyed, or its display closed.
bool IsWindowGone(const OpenglCtx& gl);

/// Draws the frame over opaque black into `target`, top row first, and waits for it. `format` is
/// KernelPixFmt::Rgba or KernelPixFmt::BgraPicture.
int apiOpenGLEncodeRenderData(OpenglCtx& gl, const FrameList& frame, KernelPixFmt format,
                              PixelView target);

/// Returns when no frame is being drawn, and so no callback of one is running.
void apiOpenGLWaitRenderIdle(OpenglCtx& gl);

/// Ends the loop, also one that has not begun yet.
void apiOpenGLStopRender(OpenglCtx& gl);

}  // namespace tavrel
