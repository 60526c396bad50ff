#pragma once

#include <thread>

#include "platform/error.h"
#include "render/renderer.h"
#include "support/image.h"

namespace tavrel::test {

inline constexpr Size kFrame{192, 108};
inline constexpr Color kGrey{128, 128, 128};

/// A context with its render thread.
class Renderer {
 public:
  explicit Renderer(WindowId window = 0);
  ~Renderer();

  int start_result() const { return start_result_; }
  OpenglCtx& gl() { return *gl_; }

  int TryDraw(const FrameList& frame, Image& image);

  /// At the frame's own size unless another is given. A failure fails the test.
  Image Draw(const FrameList& frame, Size size = {});

 private:
  OpenglPtr gl_;
  int start_result_ = 0;
  std::thread thread_;
};

/// With straight alpha.
PictureRef Bgra(const Image& image);
PictureRef Nv12(const Image& image);

/// Black at the left, white at the right.
Image Ramp(int width, int height);

FrameLayer Layer(const PictureRef& picture, const FilterItemList& filter = {},
                 const Rect& show = WholeOf(kFrame));
FrameLayer Solid(Color color, const FilterItemList& filter = {},
                 const Rect& show = WholeOf(kFrame));
FrameLayer CompositeLayer(const FilterItemList& filter, double progress = 0);
FrameLayer GroupLayer(int id, const FilterItemList& filter = {}, double progress = 0);
FrameLayer InGroup(int id, FrameLayer layer);
FrameLayer TreeLayer(const FrameLayer& left, const FrameLayer& right, BlendType type);

FrameList Frame(const std::vector<FrameLayer>& layers, int64_t pts = 0);

}  // namespace tavrel::test
