/*
 * Runs a render context on its own thread and builds the frames that tests draw with it. A picture
 * goes from an Image through Bgra or Nv12 into a layer, Frame gathers the layers, and Draw has the
 * context render them into a new Image. The constructor returns only once the thread has reported
 * its set-up, so gl_ and start_result_ are settled before a caller can read them.
 */
#include "render_support.h"

#include <libyuv/convert_from_argb.h>

#include <future>

namespace tavrel::test {

Renderer::Renderer(WindowId window) {
  std::promise<int> started;
  std::future<int> result = started.get_future();
  thread_ = std::thread([this, window, started = std::move(started)]() mutable {
    int set_up = apiOpenGLCreateWindows(window, gl_);
    if (set_up == kOk) set_up = apiOpenGLInitContext(*gl_);
    // An empty gl_ marks a failed start: TryDraw then returns the set-up error, and the destructor
    // has no render call to stop.
    if (set_up != kOk) gl_.reset();
    // Reported before the render call, because the constructor blocks on this value.
    started.set_value(set_up);
    if (set_up == kOk) (window != 0 ? PreviewRender : apiOpenGLEncodeRenderScreen)(*gl_);
  });
  start_result_ = result.get();
}

Renderer::~Renderer() {
  // The stop comes before the join, which waits for the render call to return. gl_ is destroyed
  // after this body, so the thread never outlives its context.
  if (gl_) apiOpenGLStopRender(*gl_);
  thread_.join();
}

int Renderer::TryDraw(const FrameList& frame, Image& image) {
  if (!gl_) return start_result_;
  return apiOpenGLEncodeRenderData(*gl_, frame, KernelPixFmt::BgraPicture,
                                   {image.bgra.data(), {image.width, image.height}});
}

Image Renderer::Draw(const FrameList& frame, Size size) {
  if (IsEmpty(size)) size = frame.size;
  // Pixels that the draw leaves untouched keep this odd colour. EXPECT_EQ does not end the test,
  // so the image is returned after a failure too.
  Image image(size.width, size.height, {1, 2, 3, 4});
  EXPECT_EQ(TryDraw(frame, image), kOk);
  return image;
}

PictureRef Bgra(const Image& image) {
  return std::make_shared<Picture>(CopyPicture({image.bgra.data(), {image.width, image.height}}));
}

PictureRef Nv12(const Image& image) {
  Picture picture = AllocPicture(KernelPixFmt::Nv12, {image.width, image.height});
  // Both planes use the same pitch. Alpha is dropped, and each 2x2 block of pixels shares one
  // chroma pair.
  libyuv::ARGBToNV12(image.bgra.data(), image.width * kBytesPerPixel, picture.pixels.get(),
                     picture.pitch, picture.Chroma(), picture.pitch, image.width, image.height);
  return std::make_shared<Picture>(std::move(picture));
}

Image Ramp(int width, int height) {
  Image image(width, height);
  for (int x = 0; x < width; ++x) {
    // Needs a width of at least 2. A width of 5 gives the levels 0, 63, 127, 191 and 255.
    const int level = x * 255 / (width - 1);
    for (int y = 0; y < height; ++y) image.Set(x, y, {level, level, level});
  }
  return image;
}

FrameLayer Layer(const PictureRef& picture, const FilterItemList& filter, const Rect& show) {
  return {.fmt = picture->fmt, .picture = picture, .show = show, .filter = filter};
}

FrameLayer Solid(Color color, const FilterItemList& filter, const Rect& show) {
  return Layer(Bgra(Image(8, 8, color)), filter, show);
}

FrameLayer CompositeLayer(const FilterItemList& filter, double progress) {
  return {.fmt = KernelPixFmt::Composite,
          .show = WholeOf(kFrame),
          .progress = progress,
          .filter = filter};
}

FrameLayer GroupLayer(int id, const FilterItemList& filter, double progress) {
  FrameLayer layer = InGroup(id, CompositeLayer(filter, progress));
  layer.fmt = KernelPixFmt::Group;
  return layer;
}

FrameLayer InGroup(int id, FrameLayer layer) {
  layer.groupId = id;
  return layer;
}

FrameLayer TreeLayer(const FrameLayer& left, const FrameLayer& right, BlendType type) {
  // Only the right child is given the blend type; the left keeps the default.
  const BlendFrameNode root{.children = {{.layer = left}, {type, right}}};
  return {.fmt = KernelPixFmt::Bgra, .blend_trees = {root}};
}

FrameList Frame(const std::vector<FrameLayer>& layers, int64_t pts) {
  return {.pts = pts, .flags = kFrameMustShow, .size = kFrame, .layers = layers};
}

}  // namespace tavrel::test
