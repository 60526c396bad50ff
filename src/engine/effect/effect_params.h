#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/frame/frame_list.h"

namespace tavrel {

enum class EffectMotionId {
  PanZoom = 0,  ///< The crop moves; the show rectangle stays.
  Move = 1,
  MoveShrinking = 2,
  MoveGrowing = 3,
  FadeIn = 4,
  FadeOut = 5,
  WipeIn = 6,
  Shake = 8,
  SlideOut = 10,
  Still = 11,
  FirstRendererMotion = 4096,
};

/// Where a wipe comes from. A slide-out goes away from that side. The CPU compositor counts from
/// the opposite side, and has BetweenRects in place of the two centre lines.
enum class WipeMode {
  Left = 0,
  Top = 1,
  Right = 2,
  Bottom = 3,
  BetweenRects = 4,
  VerticalCentre = 5,
  HorizontalCentre = 6,
};

struct WipeRecord {
  WipeMode mode = WipeMode::Left;
  /// Read only by the CPU compositor. With 1, a wipe pushes the picture in and a slide-out grows.
  int variant = 0;
};

struct ShakeRecord {
  enum class Mode { Horizontal = 0, Vertical = 1 };
  Mode mode = Mode::Vertical;
  int64_t period = 0;  ///< 0 for the default.
};

struct GrayPictureRecord {
  std::string path;
  int mark1 = 0;  ///< Both 0: they follow the progress. Both FrameOverlay::kMaskMark: a mask.
  int mark2 = 0;
};

/// A still picture whose brightness is the alpha of the entry's picture.
struct MaskRecord {
  std::string path;
};

struct PointKeyframe {
  int64_t time = 0;       ///< From the window's start.
  int transparency = -1;  ///< Used when 0 to 100.
  std::vector<Point> points;
};

/// A key-framed crop of a media item, in the pixels that EffectParams' crops are in.
struct RectKeyframe {
  Rect rect;
  int64_t time = 0;  ///< On the media file's own clock.
};

/// How an element's picture, or a group's, is placed into the frame over its time window.
struct EffectParams {
  EffectMotionId motion = EffectMotionId::PanZoom;
  FilterItemList color_effects;
  std::optional<MaskRecord> mask;
  std::optional<GrayPictureRecord> gray_picture;

  /// Crops are in pixels of the item's `display_size`: the source at its full size, turned as it is
  /// shown, not flipped. They hold whatever size and way up it is decoded. Empty is all of it.
  Rect rt_clip_start;
  Rect rt_clip_end;
  /// In pixels of the output frame. All 0 is the picture's own size, at the origin.
  Rect show_start;
  Rect show_end;
  std::vector<PointKeyframe> point_track;

  int rotation_start = 0;  ///< Clockwise degrees.
  int rotation_end = 0;
  Point pivot;

  int base_transparency = 0;  ///< 0 opaque to 100 invisible, as the other two.
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  int transparency_in = 0;
  int transparency_out = 0;
  int alpha = 0;  ///< Above 0: blend by the picture's own alpha.

  WipeRecord wipe;
  ShakeRecord shake;
  WipeRecord slide_out;
  MotionParam motion_param;
};

/// The file of the mask, or else of the grey picture; null without either.
inline const std::string* OverlayPath(const EffectParams& params) {
  if (params.mask) return &params.mask->path;
  return params.gray_picture ? &params.gray_picture->path : nullptr;
}

}  // namespace tavrel
