#pragma once

#include <glm/mat4x4.hpp>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "render/gl/texture.h"
#include "render/program/shader_text.h"

namespace tavrel {

struct ShaderFiles {
  ShaderFile vertex;
  ShaderFile fragment;
  std::string defines;                       ///< Lines that go in front of both texts.
  bool opaque_output = false;                ///< Every pixel written gets full alpha.
  std::optional<std::string> fragment_text;  ///< In place of the fragment file's.
};

/// A linked program. Values are fitted to the type that the shader declares, and a uniform that it
/// does not declare is passed over, so no shader text can turn a setter into a GL error.
class ShaderProgram {
 public:
  /// Reads, compiles and links. A failure leaves it empty, and its reason in the kernel log.
  void qvVELoadShaderProgram(const ShaderFiles& files);
  explicit operator bool() const { return static_cast<bool>(program_); }

  bool Has(const std::string& uniform) const;

  /// Makes the program current for one draw, with the quad over the whole target and no textures.
  /// The setters below need that.
  void Use();

  /// Puts `prefix` in front of the names that Has and the setters are given, until the next Use.
  /// A program made of two shaders sets the inputs of the second with it.
  void SetNamePrefix(std::string prefix) { prefix_ = std::move(prefix); }

  void Set(const std::string& uniform, std::span<const float> values);
  void Set(const std::string& uniform, float value) { Set(uniform, {&value, 1}); }
  void Set(const std::string& uniform, Point point);
  void Set(const std::string& uniform, Size size);
  void Set(const std::string& uniform, const glm::mat4& matrix);

  /// Binds the texture to the next free unit. The first of a draw gets unit 0, and so also serves
  /// every sampler that nothing sets.
  void Set(const std::string& uniform, const Texture& texture,
           Sampling sampling = Sampling::Bilinear);

 private:
  struct Declaration {
    GLenum type = 0;
    int elements = 1;
  };

  void ListUniforms();

  GlProgram program_;
  std::map<std::string, Declaration> uniforms_;  ///< By name, without any subscript.
  int next_unit_ = 0;
  std::string prefix_;
};

}  // namespace tavrel
