#include "platform/window.h"

#include <limits>
#include <utility>

#include "platform/x_connection.h"

namespace tavrel {
namespace {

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
  bool watching = false;
};

std::unique_ptr<HostWindow> HostWindow::Open(WindowId id) {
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
  xcb_connection_t* server = connection_->server.get();
  const auto shape =
      AskServer<xcb_get_geometry, xcb_get_geometry_reply>(server, connection_->window);
  if (!shape) return std::nullopt;
  const auto origin = AskServer<xcb_translate_coordinates, xcb_translate_coordinates_reply>(
      server, connection_->window, shape->root, int16_t{0}, int16_t{0});
  if (!origin) return std::nullopt;
  return WindowGeometry{origin->dst_x, origin->dst_y, shape->width, shape->height};
}

bool HostWindow::IsInForeground() const {
  xcb_connection_t* server = connection_->server.get();
  const auto input = AskServer<xcb_get_input_focus, xcb_get_input_focus_reply>(server);
  if (!input || input->focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return false;
  return IsSameOrInside(server, input->focus, connection_->window) ||
         IsSameOrInside(server, connection_->window, input->focus);
}

bool HostWindow::TakeDamage() {
  xcb_connection_t* server = connection_->server.get();
  if (!std::exchange(connection_->watching, true)) {
    // Each connection has an event mask of its own, so the host's stays as it is.
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const auto request = xcb_change_window_attributes_checked(server, connection_->window,
                                                              XCB_CW_EVENT_MASK, &events);
    if (XMessage<xcb_generic_error_t>(xcb_request_check(server, request))) return true;
  }
  bool damaged = false;
  while (XMessage<xcb_generic_event_t>(xcb_poll_for_event(server))) damaged = true;
  return damaged || xcb_connection_has_error(server) != 0;
}

}  // namespace tavrel
