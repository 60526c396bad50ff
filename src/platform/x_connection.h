#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/owner.h"

// The X server is reached through XCB, which hands each error to whoever made the request. Xlib
// would call a process-wide handler, which belongs to the host and by default ends the process.

namespace tavrel {

using XConnection = Owner<xcb_connection_t, xcb_disconnect>;

/// A new connection to the display that DISPLAY names; null when there is none.
inline XConnection ConnectToDisplay(int* screen = nullptr) {
  XConnection connection(xcb_connect(nullptr, screen));
  if (xcb_connection_has_error(connection.get()) != 0) connection.reset();
  return connection;
}

inline void FreeXMessage(void* message) { std::free(message); }

/// A reply, an event or an error.
template <typename Message>
using XMessage = Owner<Message, FreeXMessage>;

/// Sends a request and waits for its reply; null when the server refuses it or is gone.
template <auto Request, auto Reply, typename... Arguments>
auto AskServer(xcb_connection_t* connection, Arguments... arguments) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = Reply(connection, Request(connection, arguments...), &error);
  FreeXMessage(error);
  return XMessage<std::remove_pointer_t<decltype(reply)>>(reply);
}

}  // namespace tavrel
