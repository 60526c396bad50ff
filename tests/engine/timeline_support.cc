/*
 * Sets up contexts and clips for the timeline tests and turns frames back into numbers. A test
 * makes a context, adds clips, and asks FrameAt or FrameAfterSeek for a frame; NumbersOn then
 * reads each layer through NumberOn and ImageOf. Failures while setting up or building a frame
 * throw, so a test stops there instead of comparing a half-made result.
 */
#include "timeline_support.h"

#include <libyuv/convert_argb.h>

namespace tavrel::test {
namespace {

// Success is a positive result; zero counts as a failure too.
void Require(int result) {
  if (result <= 0) throw std::runtime_error("failure " + std::to_string(result));
}

}  // namespace

std::unique_ptr<SlideCtx> MakeSlide() {
  auto slide = apiCreateSlide();
  Require(apiSetFrameSize(*slide, kFrameSize));
  Require(apiSetPreviewFps(*slide, kFps));
  return slide;
}

std::unique_ptr<SlideCtx> MakeGpuSlide() {
  auto slide = MakeSlide();
  // Nothing is written to the pixels, so tests with this context look at the layers, not at a
  // finished frame.
  slide->cb_video_encode_frame = [](const FrameList&, KernelPixFmt, PixelView) { return kOk; };
  return slide;
}

EffectParams FullFrame(const SlideCtx& slide) { return {.show_start = WholeOf(slide.size)}; }

Clip AddClip(SlideCtx& slide, const std::string& path, TimeRange timeline, TimeRange cut) {
  Clip clip{.media = Made(apiAddMediaSource(slide, path, cut)),
            .group = Made(apiCreateSlideGroup(slide, timeline))};
  // The element needs both the item and the group, so it comes last. Its times count from the
  // group's start: a group from 1 s to 4 s gets an element from 0 to 3 s.
  clip.element = Made(apiAddSlideGroupElement(slide, clip.group, clip.media,
                                              {{0, timeline.Length()}}, FullFrame(slide)));
  return clip;
}

void Place(SlideCtx& slide, const Clip& clip, const EffectParams& params) {
  const std::lock_guard lock(slide.frame_mutex);
  clip.element->filter_ctx.entries.at(0).params = params;
}

FrameList FrameAt(SlideCtx& slide, int64_t time_us, FrameUse use) {
  // One lock covers both steps, so the layers are built for the time just advanced to.
  const std::lock_guard lock(slide.frame_mutex);
  AdvanceTimeline(slide, time_us);
  FrameList frame;
  Require(PreviewProcessGroupList(slide, time_us, use, frame));
  return frame;
}

FrameList FrameAfterSeek(SlideCtx& slide, int64_t time_us) {
  {
    // The inner block gives up frame_mutex before FrameAt locks it again; a plain mutex must not
    // be locked twice by one thread.
    const std::lock_guard lock(slide.frame_mutex);
    PreviewProSeekGroupList(slide, time_us);
  }
  return FrameAt(slide, time_us);
}

Image ImageOf(const Picture& picture) {
  const auto [width, height] = picture.size;
  if (picture.fmt != KernelPixFmt::Nv12) return Image(width, height, picture.pixels.get());
  Image image(width, height);
  // Both NV12 planes have the same pitch. What libyuv calls ARGB lies in memory as B,G,R,A, which
  // is the order Image holds.
  libyuv::NV12ToARGB(picture.pixels.get(), picture.pitch, picture.Chroma(), picture.pitch,
                     image.bgra.data(), width * kBytesPerPixel, width, height);
  return image;
}

int NumberOn(const FrameLayer& layer) {
  return layer.picture ? ReadNumber(ImageOf(*layer.picture)) : -1;
}

std::vector<int> NumbersOn(const FrameList& frame) {
  std::vector<int> numbers;
  for (const FrameLayer& layer : frame.layers) numbers.push_back(NumberOn(layer));
  return numbers;
}

}  // namespace tavrel::test
