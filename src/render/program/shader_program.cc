/*
 * Builds a linked program from two shader texts and feeds its uniforms. Loading reads the files,
 * adapts them to desktop GLSL, compiles, links and lists the active uniforms with their types;
 * that list then decides how the values given to a setter are uploaded. For each draw Use comes
 * before the setters, because it makes the program current and starts the texture units and the
 * name prefix afresh. The setters for points, sizes, matrices and textures all end in the one that
 * takes a span of floats.
 */
#include "render/program/shader_program.h"

#include <algorithm>
#include <array>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "render/gl/quad.h"

namespace tavrel {
namespace {

constexpr int kMaxLogLength = 1024;
constexpr int kMaxNameLength = 256;

// A failure gives an empty shader instead of stopping the load, so both stages are compiled, and
// both may log their errors, before Link gives up.
GlShader Compile(GLenum stage, const std::string& text) {
  GlShader shader(glCreateShader(stage));
  const char* source = text.c_str();
  glShaderSource(shader.name(), 1, &source, nullptr);
  glCompileShader(shader.name());
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader.name(), GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;

  std::array<char, kMaxLogLength> log{};
  glGetShaderInfoLog(shader.name(), log.size(), nullptr, log.data());
  ErrorLog(log.data());
  ErrorLog(stage == GL_VERTEX_SHADER ? "vertex shader Compiled error !"
                                     : "fragment shader Compiled error !");
  return {};
}

GlProgram Link(const GlShader& vertex, const GlShader& fragment) {
  if (!vertex || !fragment) return {};
  GlProgram program(glCreateProgram());
  glAttachShader(program.name(), vertex.name());
  glAttachShader(program.name(), fragment.name());
  // Attribute locations take effect at the next link, so they are bound before glLinkProgram. The
  // names are those that DesktopVertexText declares.
  glBindAttribLocation(program.name(), kPositionAttribute, "vertexPosition");
  glBindAttribLocation(program.name(), kTextureCoordinateAttribute, "inputTextureCoordinate");
  glLinkProgram(program.name());
  GLint linked = GL_FALSE;
  glGetProgramiv(program.name(), GL_LINK_STATUS, &linked);
  if (linked) return program;

  std::array<char, kMaxLogLength> log{};
  glGetProgramInfoLog(program.name(), log.size(), nullptr, log.data());
  ErrorLog(log.data());
  return {};
}

// GL lists an array by its first element, so "weights[0]" is stored as "weights". A name such as
// "lights[1].color" does not end in a bracket and stays whole.
std::string WithoutSubscript(const std::string& name) {
  return name.ends_with(']') ? name.substr(0, name.rfind('[')) : name;
}

// Sets as many of the `elements` as the values reach; a last one that is short is filled with 0.
void Upload(GLint location, GLenum type, int elements, std::span<const float> given) {
  std::vector<float> values(given.begin(), given.end());
  // Rounds up to whole elements, then pads or cuts the copy to fit. With width 3 and 5 values, 4
  // declared elements give (5 + 2) / 3 = 2, and one 0 is added; 1 declared element gives 1, and
  // the last two values are dropped.
  const auto count = [&](int width) {
    const int whole = std::min(elements, (static_cast<int>(values.size()) + width - 1) / width);
    values.resize(static_cast<size_t>(whole) * width);
    return whole;
  };
  const auto set_vectors = [&](auto upload, int width) {
    const int whole = count(width);
    upload(location, whole, values.data());
  };
  // The values are taken column by column, which is how glm stores a matrix, so no transposing is
  // asked for.
  const auto set_matrices = [&](auto upload, int side) {
    const int whole = count(side * side);
    upload(location, whole, GL_FALSE, values.data());
  };
  const auto set_integer = [&] {
    constexpr float kLimit = 1e9F;
    // Converting a float that is out of the integer's range is undefined, so 3e9 is first brought
    // down to 1e9. Only the first value counts, and Set has already turned away an empty span.
    glUniform1i(location, static_cast<GLint>(std::clamp(values.front(), -kLimit, kLimit)));
  };
  switch (type) {
    case GL_FLOAT:
      return set_vectors(glUniform1fv, 1);
    case GL_FLOAT_VEC2:
      return set_vectors(glUniform2fv, 2);
    case GL_FLOAT_VEC3:
      return set_vectors(glUniform3fv, 3);
    case GL_FLOAT_VEC4:
      return set_vectors(glUniform4fv, 4);
    case GL_FLOAT_MAT3:
      return set_matrices(glUniformMatrix3fv, 3);
    case GL_FLOAT_MAT4:
      return set_matrices(glUniformMatrix4fv, 4);
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
      return set_integer();
    default:
      return;
  }
}

}  // namespace

void ShaderProgram::qvVELoadShaderProgram(const ShaderFiles& files) {
  auto vertex = ReadShaderFile(files.vertex);
  const auto fragment = files.fragment_text ? files.fragment_text : ReadShaderFile(files.fragment);
  // One that sets no position draws nothing, and Mesa's linker reads freed memory on some, such as
  // a fragment shader given as a vertex shader.
  if (vertex && vertex->find("gl_Position") == std::string::npos) vertex.reset();
  if (vertex && fragment) {
    program_ = Link(Compile(GL_VERTEX_SHADER, DesktopVertexText(*vertex, files.defines)),
                    Compile(GL_FRAGMENT_SHADER,
                            DesktopFragmentText(*fragment, files.defines, files.opaque_output)));
  }
  // Reached with no program when a file could not be read, the vertex text sets no position, or a
  // compile or the link failed.
  if (!program_) {
    ErrorLog(("qvVELoadShaderProgram OUT !Load shader ERROR ! " + files.fragment.path).c_str());
    return;
  }
  ListUniforms();
}

// A uniform that the linker dropped as unused is not listed, so setting it later does nothing.
void ShaderProgram::ListUniforms() {
  GLint count = 0;
  glGetProgramiv(program_.name(), GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    std::array<char, kMaxNameLength> name{};
    Declaration declaration;
    glGetActiveUniform(program_.name(), i, name.size(), nullptr, &declaration.elements,
                       &declaration.type, name.data());
    uniforms_[WithoutSubscript(name.data())] = declaration;
  }
}

bool ShaderProgram::Has(const std::string& uniform) const {
  return glGetUniformLocation(program_.name(), (prefix_ + uniform).c_str()) >= 0;
}

void ShaderProgram::Use() {
  glUseProgram(program_.name());
  next_unit_ = 0;
  // The prefix has to go before the matrix is set, or one left from the last draw would stand in
  // front of "matViewProjection".
  prefix_.clear();
  Set("matViewProjection", glm::mat4(1));
}

void ShaderProgram::Set(const std::string& uniform, std::span<const float> values) {
  const std::string name = prefix_ + uniform;
  // The list is searched without the subscript, but the location is asked for with it. Setting
  // "weights[2]" of a 4-element array therefore starts at element 2, and GL ignores values past
  // the array's end.
  const auto declared = uniforms_.find(WithoutSubscript(name));
  if (declared == uniforms_.end() || values.empty()) return;
  Upload(glGetUniformLocation(program_.name(), name.c_str()), declared->second.type,
         declared->second.elements, values);
}

void ShaderProgram::Set(const std::string& uniform, Point point) {
  Set(uniform, std::array{point.x, point.y});
}

void ShaderProgram::Set(const std::string& uniform, Size size) {
  Set(uniform, Point{static_cast<float>(size.width), static_cast<float>(size.height)});
}

void ShaderProgram::Set(const std::string& uniform, const glm::mat4& matrix) {
  Set(uniform, {glm::value_ptr(matrix), sizeof matrix / sizeof(float)});
}

void ShaderProgram::Set(const std::string& uniform, const Texture& texture, Sampling sampling) {
  // The first texture is bound even if the program lacks its uniform, since samplers left unset
  // read unit 0. A later one without a uniform is skipped and takes up no unit.
  if (next_unit_ > 0 && !Has(uniform)) return;
  texture.Bind(next_unit_, sampling);
  Set(uniform, static_cast<float>(next_unit_++));
}

}  // namespace tavrel
