/*
 * Fetches programs from the registry for the drawing steps and turns a missing one into a noted
 * failure and a null result.
 */
#include "render/compose/painter.h"

namespace tavrel {
namespace {

ShaderProgram* UseOrNote(Painter& painter, ShaderProgram* program, ErrorKind failure) {
  if (program) {
    program->Use();
  } else {
    painter.Note(Fail(failure));
  }
  return program;
}

}  // namespace

ShaderProgram* Painter::UseBaseProgram(const std::string& defines) {
  return UseOrNote(*this, programs.GetBaseProgram(defines), ErrorKind::Shader);
}

ShaderProgram* Painter::UseEffect(VideoFilterType kind, const std::string& defines) {
  return UseOrNote(*this, programs.GetShaderProgram(kind, defines), ErrorKind::BadArgument);
}

// The shader is not made current here; the caller does that with its textures and clock.
HostShader* Painter::FindHostShader(HostShaderKind kind, const std::string& path) {
  HostShader* shader = programs.GetHostShader(kind, path);
  if (!shader) Note(Fail(ErrorKind::BadArgument));
  return shader;
}

// Define("SMOOTH") gives "#define SMOOTH 1" and a line break, so several results can be joined.
std::string Define(std::string_view name, int value) {
  return std::string("#define ").append(name).append(" ").append(std::to_string(value)) + '\n';
}

}  // namespace tavrel
