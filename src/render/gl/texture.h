#pragma once

#include "media/picture/picture.h"
#include "render/gl/gl.h"

namespace tavrel {

enum class TexelFormat { Luma, ChromaPair, Bgra, Rgba };

enum class Sampling { Bilinear, Nearest };

/// An edge-clamped texture. As with all GL objects here, a failure shows in TakeGlErrors.
class Texture {
 public:
  /// Fills the texture, keeping its storage when it can. The first row lies at t = 0. Null `pixels`
  /// leave the contents undefined.
  void Load(TexelFormat format, Size size, const uint8_t* pixels, int pitch);
  void Load(ConstPixelView bgra) { Load(TexelFormat::Bgra, bgra.size, bgra.data, bgra.stride); }

  void Bind(int unit, Sampling sampling) const;

  GLuint name() const { return texture_.name(); }
  Size size() const { return size_; }
  explicit operator bool() const { return static_cast<bool>(texture_); }

 private:
  GlTexture texture_;
  TexelFormat format_ = TexelFormat::Bgra;
  Size size_;
};

/// Turns a picture upside down, between the row order of files and that of OpenGL.
void ReverseRows(PixelView picture);

}  // namespace tavrel
