/*
 * Moves a HostWindow through the life of a window on a test X display: nested, resized, focused,
 * destroyed, and at last without a server.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include "support/x_display.h"

namespace tavrel::test {
namespace {

TEST(HostWindow, FollowsTheWindowUntilItIsGone) {
  XDisplay display;
  const WindowId frame = display.CreateWindow(400, 300, 10, 20);
  const WindowId id = display.CreateWindow(200, 100, 5, 6, frame);
  const auto window = HostWindow::Open(id);
  ASSERT_TRUE(window);
  // The position is counted from the screen's corner, not the parent's: 10 + 5 = 15 and 20 + 6 =
  // 26.
  EXPECT_EQ(window->Geometry(), (WindowGeometry{15, 26, 200, 100}));
  display.Resize(id, 201, 99);
  EXPECT_EQ(window->Geometry(), (WindowGeometry{15, 26, 201, 99}));
  // Window ids in X have 32 bits. Cut to that width, this one would name the existing window.
  EXPECT_FALSE(HostWindow::Open(id + (WindowId{1} << 32)));

  display.DestroyWindow(id);
  EXPECT_FALSE(window->Geometry());
  EXPECT_FALSE(HostWindow::Open(id));
  display.Kill();
  EXPECT_FALSE(window->IsInForeground());
  EXPECT_FALSE(HostWindow::Open(frame));
}

TEST(HostWindow, IsInTheForegroundWithTheFocusInsideOrAroundIt) {
  XDisplay display;
  const WindowId frame = display.CreateWindow(400, 300);
  const WindowId id = display.CreateWindow(200, 100, 0, 0, frame);
  const WindowId child = display.CreateWindow(20, 10, 0, 0, id);
  const WindowId other = display.CreateWindow(100, 100, 500, 0);
  const auto window = HostWindow::Open(id);
  ASSERT_TRUE(window);
  for (const WindowId focus : {frame, other, id, WindowId{0}, child}) {
    display.Focus(focus);
    // The frame around the window and the child inside it count as the window itself; a separate
    // window or no focus does not.
    EXPECT_EQ(window->IsInForeground(), focus != other && focus != 0);
  }
}

}  // namespace
}  // namespace tavrel::test
