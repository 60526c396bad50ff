#include "platform/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/x_connection.h"

namespace tavrel {
namespace {

constexpr EGLint kMaxDevices = 16;
constexpr EGLint kMaxConfigs = 256;

// Drivers load, and set up their process-wide tables, while displays open and close.
std::mutex g_mutexEglDisplays;

EGLDisplay OpenDisplay(EGLenum platform, void* native, const EGLAttrib* attributes = nullptr) {
  const std::lock_guard lock(g_mutexEglDisplays);
  EGLDisplay display = eglGetPlatformDisplay(platform, native, attributes);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  LogKernel("EGL platform 0x%x did not open, error 0x%x", platform, eglGetError());
  return EGL_NO_DISPLAY;
}

std::vector<EGLDeviceEXT> GraphicsCards() {
  const auto list =
      reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  const auto describe = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  std::vector<EGLDeviceEXT> devices(kMaxDevices);
  EGLint count = 0;
  if (!list || !describe || !list(kMaxDevices, devices.data(), &count)) return {};
  devices.resize(count);
  std::erase_if(devices, [&](EGLDeviceEXT device) {
    const char* extensions = describe(device, EGL_EXTENSIONS);
    return !extensions ||
           std::string_view(extensions).find("EGL_MESA_device_software") != std::string_view::npos;
  });
  return devices;
}

// A configuration with 8 bits a colour: the one of `visual` when there is one. Null for none.
EGLConfig ChooseConfig(EGLDisplay display, EGLint surface_type, xcb_visualid_t visual = 0) {
  const std::array<EGLint, 5> wanted = {EGL_SURFACE_TYPE, surface_type, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT, EGL_NONE};
  std::array<EGLConfig, kMaxConfigs> configs{};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted.data(), configs.data(), kMaxConfigs, &count)) return nullptr;

  EGLConfig fallback = nullptr;
  for (EGLConfig config : std::span(configs).first(count)) {
    const auto value_of = [&](EGLint attribute) {
      EGLint value = 0;
      eglGetConfigAttrib(display, config, attribute, &value);
      return value;
    };
    if (value_of(EGL_RED_SIZE) != 8) continue;
    if (static_cast<xcb_visualid_t>(value_of(EGL_NATIVE_VISUAL_ID)) == visual) return config;
    if (!fallback) fallback = config;
  }
  return fallback;
}

// Mesa crashes on a window that is gone, so the server is held from the check until the surface
// exists. Other drivers may use a second connection, which would wait for the server for ever.
EGLSurface CreateSurface(xcb_connection_t* server, EGLDisplay display, EGLConfig config,
                         xcb_window_t window) {
  const char* vendor = eglQueryString(display, EGL_VENDOR);
  if (vendor && std::string_view(vendor).starts_with("Mesa")) xcb_grab_server(server);
  EGLSurface surface = EGL_NO_SURFACE;
  if (AskServer<xcb_get_geometry, xcb_get_geometry_reply>(server, window)) {
    surface = eglCreatePlatformWindowSurface(display, config, &window, nullptr);
  }
  xcb_ungrab_server(server);
  xcb_flush(server);
  return surface;
}

// EGL hands the same display to everybody in the process who asks for it, and does not count its
// users, so it is never terminated.
EGLDisplay SharedDisplay() {
  static auto* const shared = [] {
    for (EGLDeviceEXT card : GraphicsCards()) {
      // Some cards only drive a screen, or know only OpenGL ES.
      EGLDisplay display = OpenDisplay(EGL_PLATFORM_DEVICE_EXT, card);
      if (display != EGL_NO_DISPLAY && ChooseConfig(display, EGL_PBUFFER_BIT)) return display;
    }
    return OpenDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
  }();
  return shared;
}

}  // namespace

struct EglContext::Handles {
  ~Handles() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    const std::lock_guard lock(g_mutexEglDisplays);
    if (server) eglTerminate(display);
    eglReleaseThread();
  }

  bool MakeContextCurrent(EGLConfig config) {
    if (eglBindAPI(EGL_OPENGL_API)) {
      context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    }
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context);
  }

  XConnection server;  ///< A window's display lies on this connection, and so is nobody else's.
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
};

std::unique_ptr<EglContext> EglContext::OffScreen() {
  auto handles = std::make_unique<Handles>();
  handles->display = SharedDisplay();
  if (handles->display == EGL_NO_DISPLAY) return nullptr;
  EGLConfig config = ChooseConfig(handles->display, EGL_PBUFFER_BIT);
  if (!config || !handles->MakeContextCurrent(config)) return nullptr;
  return std::unique_ptr<EglContext>(new EglContext(std::move(handles)));
}

std::unique_ptr<EglContext> EglContext::OnWindow(WindowId window) {
  auto handles = std::make_unique<Handles>();
  int screen = 0;
  handles->server = ConnectToDisplay(&screen);
  if (!handles->server) return nullptr;
  auto native = static_cast<xcb_window_t>(window);
  const auto attributes = AskServer<xcb_get_window_attributes, xcb_get_window_attributes_reply>(
      handles->server.get(), native);
  if (!attributes) return nullptr;

  // This keeps the driver loaded. Else each preview would load it anew, and leak its tables.
  SharedDisplay();
  const std::array<EGLAttrib, 3> on_screen = {EGL_PLATFORM_XCB_SCREEN_EXT, screen, EGL_NONE};
  handles->display = OpenDisplay(EGL_PLATFORM_XCB_EXT, handles->server.get(), on_screen.data());
  if (handles->display == EGL_NO_DISPLAY) return nullptr;
  EGLConfig config = ChooseConfig(handles->display, EGL_WINDOW_BIT, attributes->visual);
  if (!config) return nullptr;
  handles->surface = CreateSurface(handles->server.get(), handles->display, config, native);
  if (handles->surface == EGL_NO_SURFACE || !handles->MakeContextCurrent(config)) return nullptr;
  return std::unique_ptr<EglContext>(new EglContext(std::move(handles)));
}

EglContext::EglContext(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

EglContext::~EglContext() = default;

bool EglContext::IsOnWindow() const { return handles_->surface != EGL_NO_SURFACE; }

bool EglContext::SwapBuffers() {
  const bool swapped = eglSwapBuffers(handles_->display, handles_->surface);
  // The driver may leave the picture in the connection's buffer.
  return xcb_flush(handles_->server.get()) > 0 && swapped;
}

}  // namespace tavrel
