/*
 * Composes a frame by clearing it and painting the groups on show over it in list order. A group
 * without an effect of its own paints its elements straight onto the frame; any other gathers them
 * on a canvas, which is then painted as one picture. The canvas is kept between frames and redrawn
 * unless all its elements are static and the same as before. Errors end the frame at once and go
 * back to the caller.
 */
#include "engine/export/cpu_compositor.h"

#include <algorithm>

#include "engine/frame/frame_builder.h"
#include "media/picture/pixel_ops.h"

namespace tavrel {
namespace {

bool StaysPut(const FilterEntry& entry) {
  const EffectParams& params = entry.params;
  return params.motion == EffectMotionId::PanZoom && params.fade_in == 0 && params.fade_out == 0 &&
         (IsClipRectEmpty(params.rt_clip_end) || params.rt_clip_end == params.rt_clip_start);
}

// A picture without a key cannot be compared with the last frame's, so it counts as changing. An
// element without entries passes the last test.
bool IsStatic(const GroupElement& element, const SourcePicture& source) {
  return source.key != 0 && source.picture && source.key_rects.empty() &&
         std::ranges::all_of(element.filter_ctx.entries, StaysPut);
}

// Whether an element stands for what has been drawn so far.
bool ShowsTheFrame(const SourcePicture& source) {
  return source.fmt == KernelPixFmt::Composite || source.fmt == KernelPixFmt::MainVideo ||
         source.fmt == KernelPixFmt::Group;
}

SourcePicture WholeFrame(const PictureRef& picture) {
  return {.fmt = picture->fmt, .picture = picture, .display_size = picture->size, .oriented = true};
}

}  // namespace

int CpuCompositor::Compose(int64_t time_us, PixelView frame) {
  // A group that has left the screen gives up its canvas, and starts with a new one if it shows
  // again.
  std::erase_if(canvases_,
                [&](const auto& canvas) { return !GroupTimeAt(*canvas.first, time_us); });
  ClearRGB32(frame);
  for (const auto& group : slide_.group_list) {
    const std::optional<int64_t> group_time = GroupTimeAt(*group, time_us);
    if (!group_time || group->blend_leaf) continue;
    const int result = ComposeGroup(*group, time_us, *group_time, frame);
    if (result < 0) return result;
  }
  return kOk;
}

int CpuCompositor::ComposeGroup(SlideGroup& group, int64_t time_us, int64_t group_time,
                                PixelView frame) {
  std::vector<Shown> shown;
  if (const int result = FindShown(group, group_time, shown); result < 0) return result;
  if (!HasOwnEffect(group)) return PaintElements(shown, group_time, frame, frame);

  Canvas& canvas = canvases_[&group];
  if (const int result = UpdateCanvas(canvas, shown, group_time, frame); result < 0) return result;
  // The group's own effect is timed from the start of the group's timeline, while the elements go
  // by group_time.
  return Paint(group.filter_ctx, time_us - group.timeline.start, WholeFrame(canvas.picture), frame);
}

int CpuCompositor::FindShown(SlideGroup& group, int64_t group_time, std::vector<Shown>& shown) {
  for (const auto& element : group.element_list) {
    if (!IsOnScreen(*element, group_time)) continue;
    SourcePicture source;
    const int result =
        PictureOfElement(slide_, group, *element, group_time, FrameUse::Output, source);
    if (result < 0) return result;
    // An element that stands for the frame has no need of a picture here; PaintElements gives it
    // one.
    if (source.picture || ShowsTheFrame(source)) shown.push_back({element.get(), source});
  }
  return kOk;
}

int CpuCompositor::UpdateCanvas(Canvas& canvas, const std::vector<Shown>& shown, int64_t group_time,
                                ConstPixelView frame) {
  decltype(canvas.content) content;
  for (const auto& [element, source] : shown) {
    if (IsStatic(*element, source)) content.emplace_back(element, source.key);
  }
  // One changing element spoils the whole canvas: with two static elements out of three, the list
  // is emptied, and an empty list never counts as a match.
  if (content.size() < shown.size()) content.clear();
  if (!content.empty() && content == canvas.content) return kOk;

  if (!canvas.picture) canvas.picture = frame_pictures_.Take(KernelPixFmt::Bgra, frame.size);
  if (!canvas.picture) return Fail(ErrorKind::OutOfMemory);
  canvas.content = std::move(content);
  ClearRGB32(canvas.picture->View());
  return PaintElements(shown, group_time, frame, canvas.picture->View());
}

int CpuCompositor::PaintElements(const std::vector<Shown>& shown, int64_t group_time,
                                 ConstPixelView frame, PixelView target) {
  // Each pair is copied, so that the source can be replaced below without touching `shown`.
  for (auto [element, source] : shown) {
    if (ShowsTheFrame(source)) {
      // The frame may be the target too, so the element gets a copy.
      const std::shared_ptr<Picture> copy = frame_pictures_.Take(KernelPixFmt::Bgra, frame.size);
      if (!copy) return Fail(ErrorKind::OutOfMemory);
      // For a group with a canvas, this is the frame beneath the group and not what the canvas
      // holds so far.
      OverlayRGB32(copy->View(), 0, 0, frame);
      source = WholeFrame(copy);
    }
    if (const int result = Paint(element->filter_ctx, group_time, source, target); result < 0) {
      return result;
    }
  }
  return kOk;
}

int CpuCompositor::Paint(FilterCtx& filter, int64_t time_us, const SourcePicture& source,
                         PixelView target) {
  return NoteFailedPicture(slide_, filter, apiFilterProcessFrame(filter, time_us, source, target));
}

}  // namespace tavrel
