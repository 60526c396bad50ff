#pragma once

#include "engine/frame/frame_list.h"
#include "render/compose/adjustments.h"
#include "render/compose/canvas.h"

// Drawing with the base program.

namespace tavrel {

inline constexpr Rect kUnitRect{0, 0, 1, 1};

/// Textures to draw from. They belong to the texture cache or to a canvas.
struct Source {
  const Texture* pixels = nullptr;
  const Texture* chroma = nullptr;  ///< Only for NV12.
  YuvMatrix matrix = YuvMatrix::Bt601;
  bool bottom_up = false;
  bool opaque = false;
};

Source SourceOf(const TextureEntry& entry);
Source SourceOf(Canvas& canvas);

/// The values of the base program's `useGray`.
enum class GrayUse { None = 0, Wipe = 1, Mask = 2 };

/// A picture and all that the base program does to it in one draw.
struct Sprite {
  Source source;
  Rect crop = kUnitRect;  ///< In fractions of the source. It is turned, and then flipped.
  int angle = 0;
  int flip = 0;
  Adjustments adjustments;
  GrayUse use_gray = GrayUse::None;
  const FrameOverlay* overlay = nullptr;  ///< The grey picture.
  double progress = 0;                    ///< Of the wipe, 0 to 100.
  Rect zoom = kUnitRect;                  ///< The part of all the above that shows, in fractions.
  float opacity = 1;
  /// The only pixels of the canvas that it may change, counted from the top; the rest shows only
  /// what lies below it.
  std::optional<PixelArea> within;
};

/// Where a sprite goes, in pixels of the frame.
struct SpritePlacement {
  Rect show;
  float rotation = 0;
  Point pivot;
};

void DrawSprite(Painter& painter, Canvas& canvas, const Sprite& sprite,
                const SpritePlacement& placement);

/// Over the whole canvas.
void DrawSprite(Painter& painter, Canvas& canvas, const Sprite& sprite);

/// The sprite by itself on a new canvas.
Canvas Flatten(Painter& painter, const Sprite& sprite, Size size);

/// Draws onto `canvas` all that shows so far in `top` and in the canvases below it.
void DrawComposite(Painter& painter, Canvas& canvas, Canvas& top);

/// Lays the combination of two pictures of a blend tree over the canvas.
void DrawPair(Painter& painter, Canvas& canvas, Canvas& left, Canvas& right, BlendType type);

/// Where a point, in fractions of a picture, lay before the picture was turned clockwise.
constexpr Point BeforeTurn(Point at, int angle) {
  if (angle == 90) return {at.y, 1 - at.x};
  if (angle == 180) return {1 - at.x, 1 - at.y};
  if (angle == 270) return {1 - at.y, at.x};
  return at;
}

/// From 0 for invisible to 1.
float OpacityOf(const FrameLayer& layer);

}  // namespace tavrel
