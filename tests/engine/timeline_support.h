#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/frame/frame_builder.h"
#include "engine/frame/playhead.h"
#include "platform/clock.h"
#include "support/image.h"

namespace tavrel::test {

/// The size and the rate of the numbered fixtures.
inline constexpr Size kFrameSize{192, 108};
inline constexpr int kFps = 25;
inline constexpr int64_t kFrame = kSecond / kFps;

/// A context of kFrameSize and kFps without callbacks, so its pictures are the CPU compositor's.
std::unique_ptr<SlideCtx> MakeSlide();

/// The same with a render callback that draws nothing, so its pictures are the renderer's.
std::unique_ptr<SlideCtx> MakeGpuSlide();

/// The record that was made. Throws on a failure.
template <typename Record>
Record* Made(Created<Record> created) {
  if (!created) throw std::runtime_error("failure " + std::to_string(created.result));
  return created.record;
}

/// Shows a picture over the whole frame.
EffectParams FullFrame(const SlideCtx& slide);

struct Clip {
  SlideMedia* media = nullptr;
  SlideGroup* group = nullptr;
  GroupElement* element = nullptr;
};

/// A new group on top, which the file fills in space and time.
Clip AddClip(SlideCtx& slide, const std::string& path, TimeRange timeline, TimeRange cut = {});

/// Gives the clip's element other effect parameters.
void Place(SlideCtx& slide, const Clip& clip, const EffectParams& params);

/// Builds a frame as a run does after a small step, or after a jump. Throws on a failure.
FrameList FrameAt(SlideCtx& slide, int64_t time_us, FrameUse use = FrameUse::Output);
FrameList FrameAfterSeek(SlideCtx& slide, int64_t time_us);

/// An NV12 or B,G,R,A picture as it is stored.
Image ImageOf(const Picture& picture);

/// The number on a layer's picture; -1 when there is none.
int NumberOn(const FrameLayer& layer);

/// The number on each layer, bottom first.
std::vector<int> NumbersOn(const FrameList& frame);

}  // namespace tavrel::test
