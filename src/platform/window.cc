/*
 * Watches and paints another program part's X11 window over a separate connection. Open checks the
 * id and proves the window exists by asking for its geometry; later calls ask the server afresh,
 * so a vanished window shows up as a missing reply. Open and the methods that query or draw hold a
 * BrokenPipeGuard, since any of them may write to a closed display socket.
 */
#include "platform/window.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/threads.h"
#include "platform/x_connection.h"

namespace tavrel {
namespace {

constexpr int kPixelBytes = 4;

// Every X server takes a request of this size.
constexpr int kMaxStripBytes = 200'000;

// 0 once the window is gone.
uint8_t DepthOf(xcb_connection_t* server, xcb_window_t window) {
  const auto shape = AskServer<xcb_get_geometry, xcb_get_geometry_reply>(server, window);
  return shape ? shape->depth : 0;
}

// Climbs from `window` through its parents, with one round trip to the server per level. A window
// that vanishes on the way gives false.
bool IsSameOrInside(xcb_connection_t* server, xcb_window_t window, xcb_window_t outer) {
  while (window != outer) {
    const auto tree = AskServer<xcb_query_tree, xcb_query_tree_reply>(server, window);
    // The root holds every window, and so says nothing about any.
    if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return false;
    window = tree->parent;
  }
  return true;
}

}  // namespace

struct HostWindow::Connection {
  XConnection server;
  xcb_window_t window = XCB_WINDOW_NONE;
  // Set by the first TakeDamage, so that events are asked for only once.
  bool watching = false;
};

std::unique_ptr<HostWindow> HostWindow::Open(WindowId id) {
  const BrokenPipeGuard lost_display;
  // X ids have 32 bits but WindowId may be wider; a cut-off id could name some other window.
  if (id == 0 || id > std::numeric_limits<xcb_window_t>::max()) return nullptr;
  auto connection = std::make_unique<Connection>(ConnectToDisplay(), static_cast<xcb_window_t>(id));
  if (!connection->server) return nullptr;
  std::unique_ptr<HostWindow> window(new HostWindow(id, std::move(connection)));
  return window->Geometry() ? std::move(window) : nullptr;
}

HostWindow::HostWindow(WindowId id, std::unique_ptr<Connection> connection)
    : id_(id), connection_(std::move(connection)) {}

HostWindow::~HostWindow() = default;

std::optional<WindowGeometry> HostWindow::Geometry() const {
  const BrokenPipeGuard lost_display;
  xcb_connection_t* server = connection_->server.get();
  const auto shape =
      AskServer<xcb_get_geometry, xcb_get_geometry_reply>(server, connection_->window);
  if (!shape) return std::nullopt;
  // The geometry's own x and y are relative to the parent, so the window's corner (0, 0) is
  // translated to the root to get its place on the screen.
  const auto origin = AskServer<xcb_translate_coordinates, xcb_translate_coordinates_reply>(
      server, connection_->window, shape->root, int16_t{0}, int16_t{0});
  if (!origin) return std::nullopt;
  return WindowGeometry{origin->dst_x, origin->dst_y, shape->width, shape->height};
}

bool HostWindow::IsInForeground() const {
  const BrokenPipeGuard lost_display;
  xcb_connection_t* server = connection_->server.get();
  const auto input = AskServer<xcb_get_input_focus, xcb_get_input_focus_reply>(server);
  // The values up to this one mean no focus or focus under the pointer, and are not window ids.
  if (!input || input->focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return false;
  // The second climb covers focus held by a window around ours, such as a top-level one.
  return IsSameOrInside(server, input->focus, connection_->window) ||
         IsSameOrInside(server, connection_->window, input->focus);
}

bool HostWindow::TakeDamage() {
  const BrokenPipeGuard lost_display;
  xcb_connection_t* server = connection_->server.get();
  if (!std::exchange(connection_->watching, true)) {
    // Each connection has an event mask of its own, so the host's stays as it is.
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const auto request = xcb_change_window_attributes_checked(server, connection_->window,
                                                              XCB_CW_EVENT_MASK, &events);
    // If the server refuses the watch, as for a destroyed window, that itself counts as damage.
    if (XMessage<xcb_generic_error_t>(xcb_request_check(server, request))) return true;
  }
  // Empties the queue, so a burst of events is reported once. Errors from the unchecked requests
  // in PutPixels arrive here too and count as damage.
  bool damaged = false;
  while (XMessage<xcb_generic_event_t>(xcb_poll_for_event(server))) damaged = true;
  // A broken connection stays broken, so every later call reports damage.
  return damaged || xcb_connection_has_error(server) != 0;
}

bool HostWindow::TakesPixels() const {
  const BrokenPipeGuard lost_display;
  xcb_connection_t* server = connection_->server.get();
  const uint8_t depth = DepthOf(server, connection_->window);
  return (depth == 24 || depth == 32) &&
         xcb_get_setup(server)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
}

void HostWindow::PutPixels(const uint8_t* bgra, int width, int height) {
  const BrokenPipeGuard lost_display;
  xcb_connection_t* server = connection_->server.get();
  const xcb_window_t window = connection_->window;
  const uint8_t depth = DepthOf(server, window);
  if (depth == 0) return;

  const xcb_gcontext_t context = xcb_generate_id(server);
  xcb_create_gc(server, context, window, 0, nullptr);
  const int pitch = width * kPixelBytes;
  // Whole rows that fit one request: a width of 1920 has a pitch of 7680, so 26 rows go at a time,
  // and a height of 1080 takes 42 strips, the last of 14 rows. A row too long for the limit still
  // goes alone. The width must be above 0, as the pitch divides here.
  const int strip = std::max(kMaxStripBytes / pitch, 1);
  for (int y = 0; y < height; y += strip) {
    const int rows = std::min(strip, height - y);
    xcb_put_image(server, XCB_IMAGE_FORMAT_Z_PIXMAP, window, context, width, rows, 0,
                  static_cast<int16_t>(y), 0, depth, rows * pitch, bgra + ptrdiff_t{y} * pitch);
  }
  xcb_free_gc(server, context);
  // Requests may wait in the connection's buffer until flushed, and this has to happen while the
  // guard still holds.
  xcb_flush(server);
}

}  // namespace tavrel
