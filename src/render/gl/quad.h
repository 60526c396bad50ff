#pragma once

#include "render/gl/gl.h"

namespace tavrel {

inline constexpr GLuint kPositionAttribute = 0;
inline constexpr GLuint kTextureCoordinateAttribute = 1;

/// The only geometry: the square from (-1, -1) to (1, 1), with texture coordinates from (0, 0) at
/// the bottom left to (1, 1). Matrices put it in its place, so it is loaded once.
class Quad {
 public:
  Quad();

  /// Draws with the current program onto the bound frame buffer.
  void DrawQuad() const;

 private:
  GlVertexArray vao_;
  GlBuffer vbo_;
};

}  // namespace tavrel
