#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

/// An X11 window id; 0 for none.
using WindowId = uintptr_t;

struct WindowGeometry {
  int x = 0;  ///< On the screen.
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const WindowGeometry&) const = default;
};

/// A window of the host, watched over a display connection of our own. A window or a display that
/// goes away never ends the process, and the host's own X error handlers are left alone.
class HostWindow {
 public:
  /// Null without a display, or when there is no such window.
  static std::unique_ptr<HostWindow> Open(WindowId id);
  ~HostWindow();

  WindowId id() const { return id_; }

  /// Nothing once the window is gone.
  std::optional<WindowGeometry> Geometry() const;

  /// Whether the input focus is in the window, in one inside it, or in one that holds it.
  bool IsInForeground() const;

  /// Whether the window has been uncovered, resized or destroyed since the last call. The watch
  /// begins with the first call.
  bool TakeDamage();

  /// Whether the window holds its pixels as B,G,R,A, which PutPixels needs.
  bool TakesPixels() const;

  /// Paints packed rows from the window's top left corner on.
  void PutPixels(const uint8_t* bgra, int width, int height);

 private:
  struct Connection;
  HostWindow(WindowId id, std::unique_ptr<Connection> connection);

  WindowId id_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tavrel
