#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/frame/filter_item.h"
#include "media/picture/picture.h"

// One frame of the timeline as the engine hands it out. A frame is a value: a copy of it shares the
// pictures, which never change, and stays good whatever is edited or deleted afterwards.

namespace tavrel {

/// A FrameLayer::resourceId that no picture has had.
inline uint64_t NewPictureKey() {
  static std::atomic<uint64_t> last_key = 0;
  return ++last_key;
}

/// Lets the host draw into a copy of a layer's B,G,R,A pixels, on the render thread.
struct UserDraw {
  void (*callback)(int64_t pts, int width, int height, int angle, uint8_t* pixels,
                   void* user) = nullptr;
  void* user = nullptr;
};

/// The part of a transition that an element plays. One that spans a cut is played by two.
enum class ProgressPart { Whole = 0, FirstHalf = 1, SecondHalf = 2 };

/// What an effect entry hands on to the renderer unchanged.
struct MotionParam {
  ProgressPart part = ProgressPart::Whole;  ///< For a group layer.
  int64_t effect_duration = 0;              ///< For a whole-picture filter; 0 when unknown.
};

/// A grey picture stretched over the layer's show rectangle. On a group layer it drives a wipe by
/// the layer's progress. With both marks at kMaskMark its brightness is the layer's alpha.
struct FrameOverlay {
  static constexpr int kMaskMark = 255;

  PictureRef picture;
  uint64_t key = 0;  ///< As FrameLayer::resourceId.
  int mark1 = 0;
  int mark2 = 0;
};

struct BlendFrameNode;

/// One thing to draw. The `clip` of the picture is cut out, turned by `angle`, flipped, fitted into
/// `show` and rotated about the pivot.
///
/// A layer of format Group stands for all other layers with its `groupId`, before or after it: they
/// are composed by themselves and shown only through it. A layer of format Composite filters all
/// that lies below it. A layer with blend trees draws only those.
struct FrameLayer {
  KernelPixFmt fmt = KernelPixFmt::None;
  PictureRef picture;  ///< NV12 or B,G,R,A; null for the formats without pixels.
  /// Not 0 for a picture that will be shown again, so that its texture is worth keeping. The pixels
  /// behind a key never change.
  uint64_t resourceId = 0;
  int groupId = -1;

  Rect clip;      ///< In pixels of `picture` as it is stored; a right or bottom of 0 is its edge.
  int angle = 0;  ///< Clockwise: 0, 90, 180 or 270.
  int flip = 0;   ///< FlipBits.
  Rect show;      ///< In pixels of the frame. A group's is the whole frame unless it moves.
  float rotation = 0;         ///< Clockwise degrees.
  Point pivot;                ///< In fractions of `show`.
  std::vector<Point> points;  ///< Of the entry's current point keyframe.

  int transparency = 0;  ///< 0 opaque to 100 invisible.
  int alpha = 0;         ///< The entry's alpha mode.
  double progress = 0;   ///< Through the entry's window, 0 to 100.
  int move_id = -1;      ///< A motion that is left to the renderer; -1 for none.
  MotionParam motion_param;

  FilterItemList filter;
  std::optional<FrameOverlay> overlay;
  UserDraw user_draw;
  std::vector<BlendFrameNode> blend_trees;
};

/// How a right child is combined with its left sibling.
enum class BlendType {
  Replace = 0,  ///< Only the right child shows.
  Mask = 1,     ///< The right child's brightness is the left child's alpha.
  Screen = 2,
  Add = 3,
};

/// A blend tree at one instant.
struct BlendFrameNode {
  BlendType blendType = BlendType::Replace;
  FrameLayer layer;                      ///< A leaf's picture; format Composite for "Main_Picture".
  std::vector<BlendFrameNode> children;  ///< Left and right; empty for a leaf.
};

enum FrameFlags {
  kFrameMustShow = 1,
  kFrameRebuilt = 4,  ///< After a refresh or a seek.
};

struct FrameList {
  int64_t pts = 0;
  int flags = 0;  ///< FrameFlags. Either forces the frame: a busy renderer may not drop it.
  Size size;      ///< Of the output frame that the show rectangles refer to.
  std::vector<FrameLayer> layers;  ///< Bottom first.
};

}  // namespace tavrel
