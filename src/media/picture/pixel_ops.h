#pragma once

#include "media/picture/picture.h"

namespace tavrel {

/// Quarter turns, clockwise. `target` has the turned size; any other angle writes nothing.
int RotateRGB32(ConstPixelView source, PixelView target, int angle);
int RotateYUV420P(const Picture& source, Picture& target, int angle);
int RotateNV12(const Picture& source, Picture& target, int angle);

/// Scales with a box filter, or copies when the sizes are equal.
int StretchRGB32(ConstPixelView source, PixelView target);

/// Turns clockwise, flips (FlipBits) and scales to the size of `target`.
int StretchRGB32AndRotate(ConstPixelView source, int angle, int flip, PixelView target);

struct BlendOptions {
  bool use_alpha = false;      ///< Weigh each source pixel by its alpha.
  double transparency = 0;     ///< 0 opaque to 100 invisible.
  bool premultiplied = false;  ///< The source's colours are already multiplied by its alpha.
};

/// A rectangle of whole pixels.
struct PixelArea {
  int x = 0;
  int y = 0;
  Size size;

  bool operator==(const PixelArea&) const = default;
};

/// Scales an area of an NV12 picture into an area of another, making each pixel the mean of the
/// part that it covers; copies it when the sizes are equal. Both areas lie inside their pictures,
/// start on even pixels, and the target is neither wider nor higher than the source.
void ShrinkNV12(const Picture& source, const PixelArea& from, Picture& target, const PixelArea& to);

/// The pixels of an area that lies inside the view.
template <typename Byte>
BasicPixelView<Byte> PartOf(BasicPixelView<Byte> view, PixelArea area) {
  return {view.Row(area.y) + static_cast<ptrdiff_t>(area.x) * kBytesPerPixel, area.size,
          view.stride};
}

/// These place the source, or a crop of it, at (x, y), clipped to the target. Blends keep the
/// target's alpha; a plain copy takes the source's.
int OverlayRGB32(PixelView target, int x, int y, ConstPixelView source, BlendOptions blend = {});
int AlphaBlendRGB32(PixelView target, int x, int y, ConstPixelView source, PixelArea crop,
                    BlendOptions blend = {});
int ScreenBlendRGB32(PixelView target, int x, int y, ConstPixelView source, PixelArea crop);

/// Scales `crop` of the source into `place` on the target, and blends it there.
int StretchAndOverlayRGB32Ex(PixelView target, const Rect& place, ConstPixelView source,
                             const Rect& crop, BlendOptions blend = {});
/// The same with the screen blend.
int StretchAndOverlayRGB32Ex2(PixelView target, const Rect& place, ConstPixelView source,
                              const Rect& crop);

/// A 21-tap blur. The two pictures have one size and do not overlap.
int HorizontalBoxBlurRGB32(ConstPixelView source, PixelView target);

/// Multiplies the colours by alpha, unless no colour exceeds its alpha already.
int PremultiplyRGB32(PixelView picture);

/// Copies a B,G,R,A or a limited-range NV12 picture into a target of its size, as B,G,R,A.
int ConvertToBgra(const Picture& source, PixelView target);

/// Makes every pixel opaque black.
void ClearRGB32(PixelView picture);

/// Turns B,G,R,A into R,G,B,A and back.
void SwapRedAndBlue(PixelView picture);

}  // namespace tavrel
