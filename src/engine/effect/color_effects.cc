/*
 * Changes a picture's colour bytes in place, one effect after another, so that each works on the
 * result of the one before. Grey and dark go pixel by pixel and cannot fail; the blur goes row by
 * row, needs a spare row and can fail, which ends the list with the earlier effects already
 * applied. Items with other ids are passed over.
 */
#include "engine/effect/color_effects.h"

#include <algorithm>
#include <array>
#include <vector>

#include "media/picture/pixel_ops.h"
#include "platform/error.h"

namespace tavrel {
namespace {

constexpr std::array<uint8_t, 256> kDarkened = [] {
  constexpr float kShareTaken = 0.5882353F;
  std::array<uint8_t, 256> table{};
  for (int level = 0; level < std::ssize(table); ++level) {
    // Level 100 loses 58.82 - 0.5, cut to 58, and becomes 42; level 255 loses 149 and becomes 106.
    // At level 0 the cast cuts -0.5 to 0, so black stays black.
    const int taken = static_cast<int>(static_cast<float>(level) * kShareTaken - 0.5F);
    table[level] = static_cast<uint8_t>(level - taken);
  }
  return table;
}();

template <typename Change>
void ForEachPixel(PixelView picture, Change change) {
  for (int y = 0; y < picture.size.height; ++y) {
    uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < picture.size.width; ++x, pixel += kBytesPerPixel) change(pixel);
  }
}

void MakeGray(PixelView picture) {
  // The level is worked out before fill_n writes the first byte, so the fill cannot disturb its
  // own input.
  ForEachPixel(picture, [](uint8_t* pixel) { std::fill_n(pixel, kAlphaByte, GrayLevel(pixel)); });
}

void Darken(PixelView picture) {
  ForEachPixel(picture, [](uint8_t* pixel) {
    for (int i = 0; i < kAlphaByte; ++i) pixel[i] = kDarkened[pixel[i]];
  });
}

// The blur is horizontal, so a copy of one row at a time is all that it needs.
int Blur(PixelView picture) {
  const Size row_size{picture.size.width, 1};
  std::vector<uint8_t> sharp(static_cast<size_t>(row_size.width) * kBytesPerPixel);
  for (int y = 0; y < picture.size.height; ++y) {
    std::copy_n(picture.Row(y), sharp.size(), sharp.begin());
    const int result = HorizontalBoxBlurRGB32({sharp.data(), row_size}, {picture.Row(y), row_size});
    if (result <= 0) return Fail(ErrorKind::OutOfMemory);
  }
  return kOk;
}

}  // namespace

int FilterDoEffectFrame(const FilterItemList& effects, PixelView picture) {
  for (const FilterItem& effect : effects) {
    if (effect.id == VFT_ID_GRAY) {
      MakeGray(picture);
    } else if (effect.id == VFT_ID_DARK) {
      Darken(picture);
    } else if (effect.id == VFT_ID_BOX_BLUR) {
      if (const int result = Blur(picture); result < 0) return result;
    }
  }
  return kOk;
}

}  // namespace tavrel
