/*
 * Checks when a frame can be handed on as one ready picture, by running PlainPicture over a table
 * of frames. Each row starts from the same full-size Nv12 layer, applies its change, and expects
 * either that layer's own picture back or null.
 */
#include "engine/frame/plain_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavrel {
namespace {

constexpr Size kFrame{64, 36};

FrameLayer Layer(KernelPixFmt fmt, Size size = kFrame) {
  auto picture = std::make_shared<Picture>(AllocPicture(fmt, size));
  // Opaque alpha is set here so that a row for a still depends on its own change alone, not on
  // what AllocPicture leaves in the pixels.
  if (fmt == KernelPixFmt::Bgra) {
    for (size_t at = kAlphaByte; at < picture->byte_count; at += kBytesPerPixel) {
      picture->pixels[at] = kOpaque;
    }
  }
  // The show rectangle covers the frame whatever the picture's size, so a 32 by 18 picture is
  // stretched to 64 by 36 and is not plain.
  return {.fmt = fmt, .picture = picture, .show = WholeOf(kFrame)};
}

// Each change but the first two makes the frame more than its picture.
TEST(PlainPicture, IsOneWholeOpaqueLayerThatNothingChanges) {
  struct Case {
    const char* name;
    bool plain;
    std::function<void(FrameList&)> change;
  };
  const Case cases[] = {
      {"a clip as decoded", true, [](FrameList&) {}},
      {"a still with its edges as 0", true,
       [](FrameList& frame) {
         frame.layers = {Layer(KernelPixFmt::Bgra)};
         frame.layers[0].clip = {0, 0, 0, 0};
       }},
      {"a second layer", false, [](FrameList& frame) { frame.layers.push_back(frame.layers[0]); }},
      {"a smaller picture", false,
       [](FrameList& frame) {
         frame.layers = {Layer(KernelPixFmt::Nv12, {32, 18})};
       }},
      {"a crop", false,
       [](FrameList& frame) {
         // 60 is four short of the width of 64; the zeros above stand for the whole picture.
         frame.layers[0].clip = {0, 0, 60, 36};
       }},
      {"a show rectangle within the frame", false,
       [](FrameList& frame) { frame.layers[0].show.right = 63; }},
      {"a turn", false, [](FrameList& frame) { frame.layers[0].angle = 180; }},
      {"a flip", false, [](FrameList& frame) { frame.layers[0].flip = kFlipHorizontal; }},
      {"a rotation", false, [](FrameList& frame) { frame.layers[0].rotation = 1; }},
      {"a fade", false, [](FrameList& frame) { frame.layers[0].transparency = 1; }},
      {"a motion", false, [](FrameList& frame) { frame.layers[0].move_id = 2; }},
      {"a filter", false,
       [](FrameList& frame) {
         frame.layers[0].filter.push_back({VFT_ID_BRIGHT, 10});
       }},
      {"a mask", false, [](FrameList& frame) { frame.layers[0].overlay = FrameOverlay{}; }},
      {"a blend tree", false, [](FrameList& frame) { frame.layers[0].blend_trees.emplace_back(); }},
      {"a still with one clear pixel", false,
       [](FrameList& frame) {
         FrameLayer layer = Layer(KernelPixFmt::Bgra);
         // One clear pixel rules the picture out. The cast is needed because the layer holds its
         // picture as const.
         std::const_pointer_cast<Picture>(layer.picture)->pixels[kAlphaByte] = 0;
         frame.layers = {layer};
       }},
      {"a group", false, [](FrameList& frame) { frame.layers[0].fmt = KernelPixFmt::Group; }},
  };
  for (const Case& test : cases) {
    FrameList frame{.size = kFrame, .layers = {Layer(KernelPixFmt::Nv12)}};
    test.change(frame);
    // Pointers are compared, so an equal copy would fail. layers[0] is read after the change,
    // which may have replaced it.
    EXPECT_EQ(PlainPicture(frame), test.plain ? frame.layers[0].picture.get() : nullptr)
        << test.name;
  }
}

}  // namespace
}  // namespace tavrel
