#pragma once

namespace tavrel {

struct Size {
  int width = 0;
  int height = 0;

  bool operator==(const Size&) const = default;
};

struct Point {
  float x = 0;
  float y = 0;

  bool operator==(const Point&) const = default;
};

/// In pixels or in fractions of a picture, as its holder says; y runs downward.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

constexpr bool IsEmpty(Size size) { return size.width <= 0 || size.height <= 0; }

constexpr bool IsQuarterTurn(int degrees) { return degrees == 90 || degrees == 270; }

/// Two turns as one, from 0 to 359 degrees.
constexpr int AddAngles(int first, int second) { return (first % 360 + second % 360 + 720) % 360; }

/// The size of a picture after it is turned.
constexpr Size Turned(Size size, int degrees) {
  return IsQuarterTurn(degrees) ? Size{size.height, size.width} : size;
}

constexpr Rect WholeOf(Size size) {
  return {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
}

constexpr Rect Scaled(const Rect& rect, float x, float y) {
  return {rect.left * x, rect.top * y, rect.right * x, rect.bottom * y};
}

constexpr Rect Moved(const Rect& rect, float x, float y) {
  return {rect.left + x, rect.top + y, rect.right + x, rect.bottom + y};
}

/// A rectangle of fractions as pixels of a picture.
constexpr Rect ToPixels(const Rect& fractions, Size size) {
  return Scaled(fractions, static_cast<float>(size.width), static_cast<float>(size.height));
}

/// A clip rectangle with no edge above 0 means "the whole picture".
constexpr bool IsClipRectEmpty(const Rect& rect) {
  return !(rect.left > 0 || rect.top > 0 || rect.right > 0 || rect.bottom > 0);
}

/// Where a rectangle of a picture of `size` lay before the picture was turned clockwise by `angle`.
Rect RotateClipRect(Size size, int angle, const Rect& rect);

Rect ScaleClipRect(Size old_size, Size new_size, const Rect& rect);

/// The centred crop that gives `picture` the aspect of `target`.
Rect GetAspectCropRect(Size picture, Size target);

}  // namespace tavrel
