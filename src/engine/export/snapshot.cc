#include "engine/export/snapshot.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/placement.h"
#include "engine/export/video_dispatch.h"
#include "engine/frame/frame_builder.h"
#include "engine/frame/playhead.h"
#include "engine/record_list.h"
#include "media/picture/pixel_ops.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// An instant inside the timeline, and the time of the output frame that is on show then.
struct Instant {
  int64_t time_us = 0;
  int64_t frame_time = 0;
};

Instant InstantAt(SlideCtx& slide, int64_t time_us) {
  const std::lock_guard lock(slide.frame_mutex);
  return {time_us, FrameTime(FrameIndexAt(time_us, slide.fps), slide.fps)};
}

// Runs `take` as the context's one job. The end of the timeline stands for its last frame.
int RunSnapshot(SlideCtx& slide, int64_t time_us, PixelView target,
                int (*take)(SlideCtx&, Instant, PixelView)) {
  const int64_t total_time = slide.total_time;
  if (time_us < 0 || time_us > total_time || total_time == 0 || IsEmpty(target)) {
    return Fail(ErrorKind::BadArgument);
  }
  ExportState& state = slide.export_state;
  const std::unique_lock job(slide.job_mutex, std::try_to_lock);
  if (!job) return Fail(ErrorKind::BadArgument);

  state.snapshot_stopped = false;
  const int result = take(slide, InstantAt(slide, std::min(time_us, total_time - 1)), target);
  return result > 0 && state.snapshot_stopped ? Fail(ErrorKind::General) : result;
}

// Runs `read` under frame_mutex. So that a series of snapshots does not pile up decoders, only the
// media around one position stay open: a live preview's, else the snapshot's.
template <typename Read>
int VisitTime(SlideCtx& slide, int64_t time_us, Read read) {
  const std::lock_guard lock(slide.frame_mutex);
  const int result = read();
  SlideImageGroupsReset(slide,
                        IsPreviewLive(slide) ? slide.playback.current_play_time.load() : time_us);
  return result;
}

// The whole pixels of a picture that a rectangle covers; at least one.
PixelArea AreaOf(const Rect& rect, Size picture) {
  const auto pixel = [](float edge, int lowest, int highest) {
    return static_cast<int>(std::lround(std::clamp<double>(edge, lowest, highest)));
  };
  const int x = pixel(rect.left, 0, picture.width - 1);
  const int y = pixel(rect.top, 0, picture.height - 1);
  return {
      x,
      y,
      {pixel(rect.right, x + 1, picture.width) - x, pixel(rect.bottom, y + 1, picture.height) - y}};
}

// The middle of `crop` that has the aspect of `target`.
Rect CropToAspect(const Rect& crop, Size picture, Size target) {
  const PixelArea area = AreaOf(crop, picture);
  return Moved(GetAspectCropRect(area.size, target), static_cast<float>(area.x),
               static_cast<float>(area.y));
}

// Stretches a crop of the source, upright, over the target.
int DrawUpright(const SourcePicture& source, const Rect& crop, PixelView target) {
  const Picture& stored = *source.picture;
  Picture converted;
  if (stored.fmt == KernelPixFmt::Nv12) {
    converted = AllocPicture(KernelPixFmt::Bgra, stored.size);
    if (!converted) return Fail(ErrorKind::OutOfMemory);
    if (const int result = ConvertToBgra(stored, converted.View()); result < 0) return result;
  }
  const Picture& bgra = converted ? converted : stored;
  const ConstPixelView pixels = PartOf(bgra.View(), AreaOf(StoredCrop(source, crop), bgra.size));
  const int result = source.oriented
                         ? StretchRGB32(pixels, target)
                         : StretchRGB32AndRotate(pixels, source.angle, source.flip, target);
  return result > 0 ? kOk : Fail(ErrorKind::PictureConversion);
}

// The failure of a rendered snapshot is of the general kind, and its cause is left as the last
// error; but a machine without a usable OpenGL is told so at once, as an export tells it.
int FrameFailed(int cause) {
  SetLastError(cause);
  LogDebug("apiGetSnapShotEx failed out\n");
  return KindOf(cause) == ErrorKind::OpenGl ? cause : Fail(ErrorKind::General);
}

int RenderInto(const RenderFrameCallback& render, const FrameList& frame, PixelView target) {
  const bool same_size = frame.size == target.size;
  Picture whole = same_size ? Picture{} : AllocPicture(KernelPixFmt::Rgba, frame.size);
  if (!same_size && !whole) return Fail(ErrorKind::OutOfMemory);
  const int drawn = RenderFrame(render, frame, KernelPixFmt::Rgba, whole ? whole.View() : target);
  if (drawn < 0) return FrameFailed(drawn);
  if (same_size) return kOk;

  const int scaled = StretchAndOverlayRGB32Ex(target, WholeOf(target.size), whole.View(),
                                              GetAspectCropRect(frame.size, target.size));
  return scaled > 0 ? kOk : Fail(ErrorKind::PictureConversion);
}

RenderFrameCallback RenderCallback(SlideCtx& slide) {
  const std::lock_guard lock(slide.frame_mutex);
  return slide.cb_video_encode_frame;
}

int TakeRendered(SlideCtx& slide, Instant instant, PixelView target) {
  const RenderFrameCallback render = RenderCallback(slide);
  if (!render) return Fail(ErrorKind::BadArgument);

  FrameList frame;
  const int built = VisitTime(slide, instant.frame_time, [&] {
    return PreviewProcessGroupList(slide, instant.frame_time, FrameUse::Output, frame);
  });
  if (built < 0) return FrameFailed(built);
  if (slide.export_state.snapshot_stopped) return Fail(ErrorKind::General);
  frame.flags = kFrameMustShow;
  return RenderInto(render, frame, target);
}

// How well an item stands for the frame: a clip best, then a background, which is a colour or the
// blurred alias of a clip. 0 for one without pixels.
int RankOf(const SlideMedia& media) {
  switch (media.media_type) {
    case MediaType::MainPicture:
    case MediaType::MainVideo:
    case MediaType::GroupVideo:
      return 0;
    case MediaType::MemoryPicture:
    case MediaType::Alias:
      return 1;
    default:
      return 2;
  }
}

// The picture of the first element of the best rank on screen, and its start crop.
int FirstPicture(SlideCtx& slide, Instant instant, SourcePicture& source, Rect& crop) {
  const SlideGroup* best_group = nullptr;
  const GroupElement* best = nullptr;
  int64_t best_time = 0;
  bool any_group = false;
  for (const auto& group : slide.group_list) {
    const std::optional<int64_t> group_time = GroupTimeAt(*group, instant.time_us);
    if (!group_time) continue;
    any_group = true;
    for (const auto& element : group->element_list) {
      if (IsOnScreen(*element, *group_time) &&
          RankOf(*element->hMedia) > (best ? RankOf(*best->hMedia) : 0)) {
        best_group = group.get();
        best = element.get();
        best_time = *group_time;
      }
    }
  }
  if (!best) return Fail(any_group ? ErrorKind::PictureConversion : ErrorKind::BadArgument);

  const std::vector<FilterEntry>& entries = best->filter_ctx.entries;
  if (!entries.empty()) crop = entries.front().params.rt_clip_start;
  // An element that began after the frame did shows its first picture.
  const int64_t frame_start = best_time - (instant.time_us - instant.frame_time);
  return PictureOfElement(slide, *best_group, *best, std::max(frame_start, best->timeline.start),
                          FrameUse::Output, source);
}

int TakeQuick(SlideCtx& slide, Instant instant, PixelView target) {
  SourcePicture source;
  Rect crop;
  const int result =
      VisitTime(slide, instant.time_us, [&] { return FirstPicture(slide, instant, source, crop); });
  if (result < 0) return result;
  if (!source.picture) return Fail(ErrorKind::PictureConversion);
  const Size size = source.display_size;
  return DrawUpright(source, CropToAspect(CropOrWhole(crop, size), size, target.size), target);
}

std::optional<SourcePicture> PictureOfListedItem(SlideCtx& slide, const SlideMedia* media) {
  const std::lock_guard lock(slide.frame_mutex);
  return IsListed(slide.media_list, media) ? std::optional(CurrentPicture(*media)) : std::nullopt;
}

}  // namespace

int apiGetSnapShotEx(SlideCtx& slide, int64_t time_us, PixelView target) {
  LogDebug("apiGetSnapShotEx time:%ld total:%ld\n", time_us, slide.total_time.load());
  return RunSnapshot(slide, time_us, target, TakeRendered);
}

int apiGetSnapShot(SlideCtx& slide, int64_t time_us, PixelView target) {
  LogDebug("apiGetSnapShot time:%ld total:%ld\n", time_us, slide.total_time.load());
  return RunSnapshot(slide, time_us, target, TakeQuick);
}

int apiGetMediaSnapshot(SlideCtx& slide, SlideMedia* media, PixelView target) {
  const std::optional<SourcePicture> source = PictureOfListedItem(slide, media);
  if (!source) return SetLastError(Fail(ErrorKind::BadArgument));
  if (!source->picture || IsEmpty(target)) return Fail(ErrorKind::BadArgument);
  return DrawUpright(*source, WholeOf(source->display_size), target);
}

void apiStopSnapShot(SlideCtx& slide) { slide.export_state.snapshot_stopped = true; }

}  // namespace tavrel
