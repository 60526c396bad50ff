#pragma once

#include "media/picture/picture.h"
#include "support/image.h"

namespace tavrel::test {

inline PixelView ViewOf(Image& image) { return {image.bgra.data(), {image.width, image.height}}; }

inline ConstPixelView ViewOf(const Image& image) {
  return {image.bgra.data(), {image.width, image.height}};
}

/// An empty picture gives an image without pixels.
inline Image ImageOf(const Picture& picture) {
  return {picture.size.width, picture.size.height, picture.pixels.get()};
}

}  // namespace tavrel::test
