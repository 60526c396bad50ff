#pragma once

#include <GL/glew.h>

#include <source_location>
#include <string>
#include <utility>

// Everything in the renderer but the hand-off runs on a render thread, with its context current.

namespace tavrel {

/// Loads the process-wide entry points, once. A context must be current.
bool LoadGlEntryPoints();

/// What glGetString says; empty for nothing.
std::string GlText(GLenum name);

/// Whether the current context has the extension.
bool HasGlExtension(const std::string& name);

/// Writes a line to the kernel log.
void ErrorLog(const char* text, GLenum code = GL_NO_ERROR,
              std::source_location where = std::source_location::current());

/// Logs and clears the GL errors since the last call, and fails when there was one.
int TakeGlErrors();

/// Owns one GL object.
template <void (*Delete)(GLuint)>
class GlObject {
 public:
  GlObject() = default;
  explicit GlObject(GLuint name) : name_(name) {}
  GlObject(GlObject&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    std::swap(name_, other.name_);
    return *this;
  }
  ~GlObject() {
    if (name_ != 0) Delete(name_);
  }

  GLuint name() const { return name_; }
  explicit operator bool() const { return name_ != 0; }

 private:
  GLuint name_ = 0;
};

/// A new name from one of the glGen... functions.
template <typename Generate>
GLuint GenerateName(Generate generate) {
  GLuint name = 0;
  generate(1, &name);
  return name;
}

inline void DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }
inline void DeleteFramebuffer(GLuint name) { glDeleteFramebuffers(1, &name); }
inline void DeleteBuffer(GLuint name) { glDeleteBuffers(1, &name); }
inline void DeleteVertexArray(GLuint name) { glDeleteVertexArrays(1, &name); }
inline void DeleteShader(GLuint name) { glDeleteShader(name); }
inline void DeleteProgram(GLuint name) { glDeleteProgram(name); }

using GlTexture = GlObject<DeleteTexture>;
using GlFramebuffer = GlObject<DeleteFramebuffer>;
using GlBuffer = GlObject<DeleteBuffer>;
using GlVertexArray = GlObject<DeleteVertexArray>;
using GlShader = GlObject<DeleteShader>;
using GlProgram = GlObject<DeleteProgram>;

}  // namespace tavrel
