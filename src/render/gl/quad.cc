/*
 * Keeps a square on the GPU: the constructor uploads its corners once and records their layout in
 * a vertex array, so that a draw has to bind nothing else of the geometry.
 */
#include "render/gl/quad.h"

#include <array>
#include <cstddef>

namespace tavrel {
namespace {

constexpr int kCorners = 4;

struct Vertices {
  // Bottom left, bottom right, top left, top right: in a strip, corners 0-1-2 and 1-2-3 make the
  // two triangles.
  std::array<float, size_t{2} * kCorners> quad_positions{-1, -1, 1, -1, -1, 1, 1, 1};
  std::array<float, size_t{2} * kCorners> quad_texcoords{0, 0, 1, 0, 0, 1, 1, 1};
};

void PointAttributeAt(GLuint attribute, size_t offset) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): OpenGL takes an offset in a buffer as a pointer.
  glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(offset));
  glEnableVertexAttribArray(attribute);
}

}  // namespace

Quad::Quad() : vao_(GenerateName(glGenVertexArrays)), vbo_(GenerateName(glGenBuffers)) {
  const Vertices vertices;
  // The vertex array and the buffer must be bound before the attributes are set:
  // glVertexAttribPointer records the current buffer in the current vertex array.
  glBindVertexArray(vao_.name());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.name());
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, &vertices, GL_STATIC_DRAW);
  PointAttributeAt(kPositionAttribute, offsetof(Vertices, quad_positions));
  PointAttributeAt(kTextureCoordinateAttribute, offsetof(Vertices, quad_texcoords));
}

void Quad::DrawQuad() const {
  glBindVertexArray(vao_.name());
  glDrawArrays(GL_TRIANGLE_STRIP, 0, kCorners);
}

}  // namespace tavrel
