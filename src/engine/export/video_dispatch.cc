// An export's pictures pass through stages that overlap: while frames n and n + 1 are drawn, frame
// n + 2 is decoded and frame n - 1 is encoded.

#include "engine/export/video_dispatch.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <thread>

#include "engine/export/cpu_compositor.h"
#include "engine/export/yuv_compositor.h"
#include "engine/frame/frame_builder.h"
#include "engine/frame/plain_frame.h"
#include "engine/frame/playhead.h"
#include "media/encode/frame_queue.h"
#include "media/picture/pixel_ops.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

// Frames are built for the drawers in turn, so that a drawer whose queue is full holds the builder
// up, and the other may run dry: two each even that out.
constexpr size_t kBuiltFrames = 2;
// The writer converts and queues a frame faster than it is drawn, so a drawn frame needs no company
// while it waits: each is a whole picture of the output's size.
constexpr size_t kDrawnFrames = 1;

// Waits for the next entry. False when the queue is closed and empty.
template <typename Entry>
bool TakeNext(FrameQueue<Entry>& queue, Entry& entry) {
  std::optional<Entry> next = queue.Get();
  if (next) entry = std::move(*next);
  return next.has_value();
}

// A thread that runs `body` to fill its queue, for as long as its owner takes from it.
template <typename Entry, typename Queue = FrameQueue<Entry>>
class Stage {
 public:
  Stage(SlideCtx& slide, const char* name, size_t capacity, std::function<int(Queue&)> body)
      : queue_(capacity), thread_([this, &slide, name, body = std::move(body)] {
          NameThisThread(name);
          RunPart(slide, [&] { return body(queue_); });
          queue_.Close();
        }) {}
  ~Stage() { queue_.Close(); }

  // Waits for the next entry. False when the body has ended and there are no more.
  bool Next(Entry& entry) { return TakeNext(queue_, entry); }

  Queue& queue() { return queue_; }

 private:
  Queue queue_;
  std::jthread thread_;
};

// Entries that go to two queues in turn: each consumer gets every other one, and whoever takes
// from both in turn gets them in order.
template <typename Entry>
class InTurns {
 public:
  explicit InTurns(size_t capacity)
      : queues_{FrameQueue<Entry>(capacity), FrameQueue<Entry>(capacity)} {}

  bool Put(Entry entry) { return queues_[next_++ % queues_.size()].Put(std::move(entry)); }
  void Close() {
    for (FrameQueue<Entry>& queue : queues_) queue.Close();
  }
  FrameQueue<Entry>& operator[](size_t turn) { return queues_[turn]; }

 private:
  std::array<FrameQueue<Entry>, 2> queues_;
  size_t next_ = 0;
};

struct DrawnFrame {
  int64_t time_us = 0;
  std::shared_ptr<const Picture> picture;
};

// The pictures that frames are drawn into. They begin black, and nothing draws on their borders.
class BorderedPictures {
 public:
  BorderedPictures(const SlideCtx& slide, Size size, KernelPixFmt fmt)
      : inside_{slide.output.black.left, slide.output.black.top, slide.size},
        size_(size),
        fmt_(fmt) {}

  std::shared_ptr<Picture> Take() { return pool_.Take(fmt_, size_); }
  PixelView Inside(Picture& picture) const { return PartOf(picture.View(), inside_); }

 private:
  PixelArea inside_;
  Size size_;
  KernelPixFmt fmt_;
  PicturePool pool_;
};

// Queues what `make(time_us, entry)` gives for each frame time. It runs under frame_mutex.
template <typename Entry, typename Queue, typename Make>
int WalkTimeline(SlideCtx& slide, Queue& queue, Make make) {
  for (int64_t index = 0; !slide.abort_request; ++index) {
    Entry entry;
    {
      const std::lock_guard lock(slide.frame_mutex);
      const int64_t time_us = FrameTime(index, slide.fps);
      if (time_us >= slide.total_time) break;
      // The first frame's videos are opened and decoded side by side, as after a jump in a preview:
      // one after another, each decoder's threads would hold back the next one's first picture.
      if (index == 0) PreviewProSeekGroupList(slide, time_us);
      AdvanceTimeline(slide, time_us);
      if (const int result = make(time_us, entry); result < 0) return result;
    }
    if (!queue.Put(std::move(entry))) break;
  }
  return kOk;
}

int ThreadBuildFrames(SlideCtx& slide, InTurns<FrameList>& built) {
  return WalkTimeline<FrameList>(slide, built, [&](int64_t time_us, FrameList& frame) {
    const int result = PreviewProcessGroupList(slide, time_us, FrameUse::Output, frame);
    frame.flags = kFrameMustShow;
    return result;
  });
}

// The frame's own picture, when the writer can have it as it is: it then needs no drawing.
PictureRef PictureAsItIs(const FrameList& frame, const FrameWriter& writer) {
  const Picture* plain = PlainPicture(frame);
  if (!writer.takes_plain_pictures || !plain || plain->size != writer.size) return nullptr;
  const bool rgb = plain->fmt == KernelPixFmt::Bgra || plain->fmt == KernelPixFmt::BgraPicture;
  if (!rgb && plain->matrix != writer.matrix) return nullptr;
  return frame.layers.front().picture;
}

bool CallsTheHost(const FrameList& frame) {
  return std::ranges::any_of(frame.layers,
                             [](const FrameLayer& layer) { return layer.user_draw.callback; });
}

// Draws the frames that one queue gets. The host's draw callbacks are called one at a time, however
// many frames are being drawn.
int ThreadDispatchVideoSurface(SlideCtx& slide, const FrameWriter& writer,
                               FrameQueue<FrameList>& built, std::mutex& host_calls,
                               FrameQueue<DrawnFrame>& drawn) {
  BorderedPictures pictures(slide, writer.size, writer.fmt);
  YuvCompositor composer(writer.size, writer.matrix);
  for (FrameList frame; TakeNext(built, frame) && !slide.abort_request; frame = {}) {
    PictureRef ready = PictureAsItIs(frame, writer);
    if (!ready && writer.takes_plain_pictures) {
      if (const int result = composer.Compose(frame, ready); result < 0) return result;
    }
    if (ready) {
      if (!drawn.Put({frame.pts, std::move(ready)})) break;
      continue;
    }
    std::shared_ptr<Picture> picture = pictures.Take();
    if (!picture) return Fail(ErrorKind::OutOfMemory);
    std::unique_lock host_lock(host_calls, std::defer_lock);
    if (CallsTheHost(frame)) host_lock.lock();
    const int result =
        RenderFrame(slide.cb_video_encode_frame, frame, writer.fmt, pictures.Inside(*picture));
    if (result < 0) return result;
    if (host_lock) host_lock.unlock();
    if (!drawn.Put({frame.pts, std::move(picture)})) break;
  }
  return kOk;
}

int ThreadDispatchVideo(SlideCtx& slide, const FrameWriter& writer, FrameQueue<DrawnFrame>& drawn) {
  BorderedPictures pictures(slide, writer.size, KernelPixFmt::BgraPicture);
  CpuCompositor compositor(slide);
  return WalkTimeline<DrawnFrame>(slide, drawn, [&](int64_t time_us, DrawnFrame& frame) {
    const std::shared_ptr<Picture> picture = pictures.Take();
    if (!picture) return Fail(ErrorKind::OutOfMemory);
    frame = {time_us, picture};
    return compositor.Compose(time_us, pictures.Inside(*picture));
  });
}

// A file without any picture would not play.
int WriteBlackFrame(const FrameWriter& writer) {
  const Picture black = AllocPicture(writer.fmt, writer.size);
  return black ? writer.write(black, 0) : Fail(ErrorKind::OutOfMemory);
}

using Drawer = Stage<DrawnFrame>;

// Takes the frames from the drawers in turn.
int WriteDrawnFrames(SlideCtx& slide, const FrameWriter& writer, std::span<Drawer* const> drawers) {
  bool wrote = false;
  // A frame that was being made when the abort came may be incomplete.
  for (size_t turn = 0; !slide.abort_request; ++turn) {
    DrawnFrame frame;
    if (!drawers[turn % drawers.size()]->Next(frame) || slide.abort_request) break;
    if (const int result = writer.write(*frame.picture, frame.time_us); result < 0) return result;
    wrote = true;
    slide.export_state.progress =
        static_cast<int>(frame.time_us * ExportState::kDone / slide.total_time);
  }
  return wrote || slide.run_error != 0 ? kOk : WriteBlackFrame(writer);
}

// Two frames are drawn at once, each on a context of its own: on a software renderer one's serial
// steps, such as its upload and its read-back, overlap the other's drawing.
int WriteRenderedFrames(SlideCtx& slide, const FrameWriter& writer) {
  Stage<FrameList, InTurns<FrameList>> builder(
      slide, "tavrel-build", kBuiltFrames,
      [&](auto& built) { return ThreadBuildFrames(slide, built); });
  std::mutex host_calls;
  const auto draw = [&](size_t turn) {
    return [&, turn](FrameQueue<DrawnFrame>& drawn) {
      return ThreadDispatchVideoSurface(slide, writer, builder.queue()[turn], host_calls, drawn);
    };
  };
  Drawer first(slide, "tavrel-draw", kDrawnFrames, draw(0));
  Drawer second(slide, "tavrel-draw", kDrawnFrames, draw(1));
  // Before the drawers are joined: one that has ended early would leave the builder waiting on its
  // queue, and the other drawer waiting on the builder.
  const struct EndBuilding {
    InTurns<FrameList>& built;
    ~EndBuilding() { built.Close(); }
  } end_building{builder.queue()};
  return WriteDrawnFrames(slide, writer, std::array{&first, &second});
}

int WriteFrames(SlideCtx& slide, const FrameWriter& writer) {
  if (slide.cb_video_encode_frame) return WriteRenderedFrames(slide, writer);
  Drawer drawer(slide, "tavrel-draw", kDrawnFrames,
                [&](auto& drawn) { return ThreadDispatchVideo(slide, writer, drawn); });
  return WriteDrawnFrames(slide, writer, std::array{&drawer});
}

void ReleaseDecodedMedia(SlideCtx& slide) {
  RunPart(slide, [&] {
    const std::lock_guard lock(slide.frame_mutex);
    SlideFreeAllGroupListMemory(slide);
    return kOk;
  });
}

}  // namespace

void DispatchVideo(SlideCtx& slide, const FrameWriter& writer) {
  // What a preview or a snapshot left open was not opened with this run's settings.
  ReleaseDecodedMedia(slide);
  slide.export_state.writing = true;
  RunPart(slide, [&] { return WriteFrames(slide, writer); });
  slide.export_state.writing = false;
  ReleaseDecodedMedia(slide);
  if (slide.run_error != 0 && slide.cb_video_encode_frame && slide.cb_video_frame_ui) {
    slide.cb_video_frame_ui(nullptr);
  }
  LogDebug("ThreadDispatchVideo over! error:%d", slide.run_error.load());
}

int RenderFrame(const RenderFrameCallback& render, const FrameList& frame, KernelPixFmt format,
                PixelView target) {
  if (frame.layers.empty()) {
    ClearRGB32(target);
    return kOk;
  }
  const Stopwatch stopwatch;
  const int result = render(frame, format, target);
  LogDebug("  cb_video_encode_frame out render_failed:%d clock_abs:%ld\n", result,
           stopwatch.ElapsedMs());
  return result;
}

}  // namespace tavrel
