/*
 * Starts a private Xvfb server and drives it over one XCB connection. The constructor forks the
 * server, reads the display number it reports through a pipe, points DISPLAY at it and only then
 * connects. Calls that change windows or focus end in Sync, so a later screenshot or another
 * client sees their effect.
 */
#include "support/x_display.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tavrel::test {
namespace {

// XCB allocates replies with malloc and leaves them to the caller. A failed request gives a null
// reply, so test the pointer before use.
template <typename Reply>
auto Owned(Reply* reply) {
  return std::unique_ptr<Reply, decltype(&std::free)>(reply, std::free);
}

// The server picks a free display, and writes its number to `report` once it is ready.
pid_t StartServer(const std::string& screen, int report) {
  const std::string descriptor = std::to_string(report);
  const pid_t server = fork();
  if (server != 0) return server;
  // The server gets SIGTERM when the thread that forked it ends, so a crashed test does not leave
  // it running.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Both pipe ends were opened close-on-exec; the server must inherit this one to report its
  // number.
  fcntl(report, F_SETFD, 0);
  const int nowhere = open("/dev/null", O_WRONLY);
  dup2(nowhere, STDOUT_FILENO);
  dup2(nowhere, STDERR_FILENO);
  execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(),
         "-nolisten", "tcp", "-noreset", nullptr);
  // Reached only if Xvfb cannot be run. Exiting closes the pipe, so the parent reads an empty
  // line.
  _exit(EXIT_FAILURE);
}

std::string ReadLine(int descriptor) {
  std::string line;
  for (char letter = 0; read(descriptor, &letter, 1) == 1 && letter != '\n';) line += letter;
  return line;
}

}  // namespace

XDisplay::XDisplay(int width, int height) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
  server_ = StartServer(std::to_string(width) + "x" + std::to_string(height) + "x24", ends[1]);
  // While the parent held this end, a server that died early would never give end of file, and
  // ReadLine would block.
  close(ends[1]);
  const std::string number = ReadLine(ends[0]);
  close(ends[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");

  if (const char* outer = std::getenv("DISPLAY")) outer_display_ = outer;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // A null name makes XCB read DISPLAY, which must therefore be set by now.
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("Xvfb does not answer");
}

XDisplay::~XDisplay() {
  xcb_disconnect(connection_);
  Kill();
  if (outer_display_) {
    setenv("DISPLAY", outer_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

void XDisplay::Kill() {
  // Makes a second call harmless, as when the destructor follows a test's own Kill. It also stops
  // a failed fork's -1 from reaching kill, where it means every process.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
  server_ = 0;
}

// The server handles a connection's requests in order, so once this reply arrives, all earlier
// ones are done. The reply itself is of no interest.
void XDisplay::Sync() const {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

XDisplay::Window XDisplay::CreateWindow(int width, int height, int x, int y, Window parent) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const xcb_window_t window = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent != 0 ? parent : screen->root,
                    x, y, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, &screen->white_pixel);
  xcb_map_window(connection_, window);
  Sync();
  return window;
}

void XDisplay::Resize(Window window, int width, int height) {
  // The values must follow the order of the mask's bits: width before height.
  const std::array<int, 2> size = {width, height};
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size.data());
  Sync();
}

void XDisplay::Focus(Window window) {
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
  Sync();
}

void XDisplay::DestroyWindow(Window window) {
  xcb_destroy_window(connection_, window);
  Sync();
}

Image XDisplay::Screenshot(Window window) const {
  const auto shape =
      Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!shape) throw std::runtime_error("no such window");
  // The mask asks for all colour planes. The server refuses an area that reaches off the screen,
  // which gives a null reply.
  const auto request = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                     shape->width, shape->height, UINT32_MAX);
  const auto pixels = Owned(xcb_get_image_reply(connection_, request, nullptr));
  if (!pixels) throw std::runtime_error("the window is not wholly on the screen");

  Image image(shape->width, shape->height, xcb_get_image_data(pixels.get()));
  // At a depth of 24 bits the fourth byte of a pixel holds no colour, so it is made opaque.
  for (size_t alpha = 3; alpha < image.bgra.size(); alpha += 4) image.bgra[alpha] = UINT8_MAX;
  return image;
}

Image XDisplay::WaitForPicture(Window window,
                               const std::function<bool(const Image&)>& wanted) const {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;; std::this_thread::sleep_for(5ms)) {
    Image image = Screenshot(window);
    if (wanted(image) || std::chrono::steady_clock::now() > deadline) return image;
  }
}

}  // namespace tavrel::test
