/*
 * Finds frames that need no drawing, because their only layer is an opaque picture that fills the
 * frame unchanged. IsPlacedAsItIs rules out turns, fades and effects but leaves position and size
 * open; IsPlainLayer adds those and the pixel test. PlainPicture applies both to a frame.
 */
#include "engine/frame/plain_frame.h"

namespace tavrel {
namespace {

bool IsYuv(KernelPixFmt fmt) { return fmt == KernelPixFmt::Nv12 || fmt == KernelPixFmt::Yuv420p; }

bool IsRgb(KernelPixFmt fmt) {
  return fmt == KernelPixFmt::Bgra || fmt == KernelPixFmt::BgraPicture;
}

// Whatever the layer's alpha would let through is the black beneath it.
bool IsOpaque(const Picture& picture) {
  if (IsYuv(picture.fmt)) return true;
  const ConstPixelView pixels = picture.View();
  for (int y = 0; y < pixels.size.height; ++y) {
    const uint8_t* row = pixels.Row(y);
    for (int x = 0; x < pixels.size.width; ++x) {
      // A single pixel that is not fully opaque settles it.
      if (row[x * kBytesPerPixel + kAlphaByte] != kOpaque) return false;
    }
  }
  return true;
}

// A right or bottom of 0 is the picture's edge.
bool IsWhole(const Rect& clip, Size size) {
  // For 1280x720, {0, 0, 0, 0} and {0, 0, 1280, 720} both pass, while {0, 0, 1280, 700} does not.
  const Rect whole = WholeOf(size);
  return clip.left == 0 && clip.top == 0 && (clip.right == 0 || clip.right == whole.right) &&
         (clip.bottom == 0 || clip.bottom == whole.bottom);
}

}  // namespace

bool IsPlacedAsItIs(const FrameLayer& layer) {
  return layer.picture && layer.picture->fmt == layer.fmt && layer.angle == 0 && layer.flip == 0 &&
         layer.rotation == 0 && layer.transparency == 0 && layer.move_id < 0 &&
         layer.points.empty() && layer.filter.empty() && !layer.overlay &&
         !layer.user_draw.callback && layer.blend_trees.empty();
}

bool IsPlainLayer(const FrameLayer& layer, Size frame) {
  // IsOpaque comes last, since it may read the whole picture.
  return IsPlacedAsItIs(layer) && (IsYuv(layer.fmt) || IsRgb(layer.fmt)) &&
         layer.picture->size == frame && IsWhole(layer.clip, frame) &&
         layer.show == WholeOf(frame) && IsOpaque(*layer.picture);
}

const Picture* PlainPicture(const FrameList& frame) {
  if (frame.layers.size() != 1) return nullptr;
  const FrameLayer& layer = frame.layers.front();
  // The pointer is borrowed: it holds only while the frame or another reference keeps the picture.
  return IsPlainLayer(layer, frame.size) ? layer.picture.get() : nullptr;
}

}  // namespace tavrel
