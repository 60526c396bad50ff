#include "render/gl/texture.h"

#include <algorithm>

namespace tavrel {
namespace {

// No program samples from this unit, so a load never displaces one of their textures.
constexpr GLenum kLoadingUnit = GL_TEXTURE31;

struct TexelLayout {
  GLint storage;
  GLenum order;
  int bytes;
};

// The storage formats name no size, which lets a driver keep the bytes in the order they come in.
TexelLayout LayoutOf(TexelFormat format) {
  if (format == TexelFormat::Luma) return {GL_LUMINANCE, GL_LUMINANCE, 1};
  if (format == TexelFormat::ChromaPair) return {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 2};
  if (format == TexelFormat::Rgba) return {GL_RGBA, GL_RGBA, kBytesPerPixel};
  return {GL_RGBA, GL_BGRA, kBytesPerPixel};
}

GlTexture CreateEmptyTexture(const TexelLayout& layout, Size size) {
  GlTexture texture(GenerateName(glGenTextures));
  glBindTexture(GL_TEXTURE_2D, texture.name());
  // The default filter would have the driver make room for mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, layout.storage, size.width, size.height, 0, layout.order,
               GL_UNSIGNED_BYTE, nullptr);
  return texture;
}

}  // namespace

void Texture::Load(TexelFormat format, Size size, const uint8_t* pixels, int pitch) {
  glActiveTexture(kLoadingUnit);
  const TexelLayout layout = LayoutOf(format);
  if (!texture_ || format != format_ || size != size_) texture_ = CreateEmptyTexture(layout, size);
  format_ = format;
  size_ = size;
  if (!pixels) return;

  glBindTexture(GL_TEXTURE_2D, name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / layout.bytes);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, layout.order, GL_UNSIGNED_BYTE,
                  pixels);
}

void Texture::Bind(int unit, Sampling sampling) const {
  const GLint filter = sampling == Sampling::Nearest ? GL_NEAREST : GL_LINEAR;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, name());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void ReverseRows(PixelView picture) {
  const int row_bytes = picture.size.width * kBytesPerPixel;
  for (int top = 0, bottom = picture.size.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(picture.Row(top), picture.Row(top) + row_bytes, picture.Row(bottom));
  }
}

}  // namespace tavrel
