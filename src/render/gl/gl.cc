#include "render/gl/gl.h"

#include <mutex>

#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {

bool LoadGlEntryPoints() {
  static std::mutex mutex;
  static bool loaded = false;
  const std::lock_guard lock(mutex);
  if (loaded) return true;

  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // GLEW looks for GLX after it has loaded OpenGL itself; an EGL context has none.
  loaded = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
  if (!loaded) ErrorLog(reinterpret_cast<const char*>(glewGetErrorString(result)), result);
  return loaded;
}

std::string GlText(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

bool HasGlExtension(const std::string& name) {
  return (GlText(GL_EXTENSIONS) + ' ').find(name + ' ') != std::string::npos;
}

void ErrorLog(const char* text, GLenum code, std::source_location where) {
  LogKernel("ErrorLog:%s,LINE:%u, ERROR:%u", text, where.line(), code);
}

int TakeGlErrors() {
  // There is one flag for each kind of error, but a lost context may report itself without end.
  constexpr int kMaxErrors = 8;
  int result = kOk;
  for (int i = 0; i < kMaxErrors; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    ErrorLog("OpenGL call failed", error);
    result = Fail(error == GL_OUT_OF_MEMORY ? ErrorKind::OutOfMemory : ErrorKind::BadArgument);
  }
  return result;
}

}  // namespace tavrel
