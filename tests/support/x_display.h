#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/image.h"

struct xcb_connection_t;

namespace tavrel::test {

/// A private X server, which DISPLAY names for as long as the object lives. Make it before any
/// thread that reads the environment. The constructor throws when the server does not start.
class XDisplay {
 public:
  using Window = uintptr_t;

  explicit XDisplay(int width = 1280, int height = 800);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Each of these has taken effect when it returns.

  /// A mapped window with a white background, inside `parent` or else on the screen.
  Window CreateWindow(int width, int height, int x = 0, int y = 0, Window parent = 0);
  void Resize(Window window, int width, int height);
  /// 0 leaves no window with the input focus.
  void Focus(Window window);
  void DestroyWindow(Window window);

  /// Ends the server under its clients.
  void Kill();

  Image Screenshot(Window window) const;

  /// The first screenshot that `wanted` accepts; after half a minute, the last one.
  Image WaitForPicture(Window window, const std::function<bool(const Image&)>& wanted) const;

 private:
  void Sync() const;

  pid_t server_ = 0;
  xcb_connection_t* connection_ = nullptr;
  std::optional<std::string> outer_display_;
};

}  // namespace tavrel::test
