#include "render/compose/warm_up.h"

#include <algorithm>

#include "render/compose/compositor.h"

// Linking the programs is not enough. Drivers make their machine code at the first draw, and anew
// for other texture formats, filtering or blending, so a tiny frame is really drawn.

namespace tavrel {
namespace {

// No powers of two, which the software renderer has other code for.
constexpr Size kFrameSize{6, 6};
constexpr Size kScaledSize{10, 10};
constexpr Size kColourSize{1, 1};

constexpr int kWipedGroup = 0;

// All of its bytes are `value`, alpha included.
PictureRef FilledPicture(KernelPixFmt fmt, Size size, uint8_t value = kOpaque) {
  Picture picture = AllocPicture(fmt, size);
  if (!picture) throw std::bad_alloc();
  std::fill_n(picture.pixels.get(), picture.byte_count, value);
  return std::make_shared<const Picture>(std::move(picture));
}

FrameLayer LayerOf(const PictureRef& picture) {
  return {.fmt = picture->fmt, .picture = picture, .show = WholeOf(kFrameSize)};
}

// A wiped scene lies on a plain colour.
void AddWipe(FrameList& frame) {
  frame.layers.emplace_back(LayerOf(FilledPicture(KernelPixFmt::Bgra, kColourSize))).groupId =
      kWipedGroup;
  frame.layers.push_back({.fmt = KernelPixFmt::Group,
                          .groupId = kWipedGroup,
                          .overlay = {{FilledPicture(KernelPixFmt::Bgra, kScaledSize)}}});
}

}  // namespace

int WarmUp(Painter& painter) {
  FrameList frame{.size = kFrameSize};
  for (const Size size : {kFrameSize, kScaledSize}) {
    frame.layers.push_back(LayerOf(FilledPicture(KernelPixFmt::Nv12, size)));
  }
  frame.layers.push_back(LayerOf(FilledPicture(KernelPixFmt::Bgra, kScaledSize)));
  frame.layers.push_back(LayerOf(FilledPicture(KernelPixFmt::Bgra, kScaledSize, 0)));
  AddWipe(frame);
  RenderFrameList(painter, frame, kFrameSize);
  return painter.result;
}

}  // namespace tavrel
