#pragma once

#include <memory>

#include "platform/window.h"

namespace tavrel {

/// An OpenGL context of the compatibility profile. It is current on the thread that made it for as
/// long as it lives, and is destroyed on that thread.
class EglContext {
 public:
  /// Needs no display. It is on a graphics card where there is one, and has no default frame
  /// buffer. Null when the machine has no usable OpenGL.
  static std::unique_ptr<EglContext> OffScreen();

  /// Its default frame buffer is the window. Null on failure, as on a driver without EGL's XCB
  /// platform.
  static std::unique_ptr<EglContext> OnWindow(WindowId window);

  ~EglContext();

  bool IsOnWindow() const;
  bool SwapBuffers();

 private:
  struct Handles;
  explicit EglContext(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
};

}  // namespace tavrel
