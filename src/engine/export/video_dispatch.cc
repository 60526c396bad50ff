// An export's pictures pass through stages that overlap: while frames n and n + 1 are drawn, frame
// n + 2 is decoded and frame n - 1 is encoded.

#include "engine/export/video_dispatch.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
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
// A drawer's queue takes a few seconds of frames, of which only a few are drawn pictures of the
// output's size; the repeats in between hold none.
constexpr size_t kQueuedFrames = 64;
constexpr size_t kFewestPicturesDrawnAhead = 2;
constexpr size_t kMostPicturesDrawnAhead = 6;
constexpr size_t kPicturesDrawnAheadBytes = size_t{24} << 20;
// Each frame that the processor composes is a picture, and it takes longer than the writer does.
constexpr size_t kComposedFrames = 1;
// A frame that goes to the writer as it is needs no drawing, and each holds a picture of its own
// that was decoded for it. Two on their way keep the encoder busy; more would only wait.
constexpr size_t kPlainFrames = 2;
// Frames to be drawn that hold decoded pictures: one in each drawer's hands and one waiting for
// each, so that a drawer never waits for the builder.
constexpr size_t kDecodedFramesToDraw = 4;

// Waits for the next entry. False when the queue is closed and empty.
template <typename Entry>
bool TakeNext(FrameQueue<Entry>& queue, Entry& entry) {
  std::optional<Entry> next = queue.Get();
  if (next) entry = std::move(*next);
  return next.has_value();
}

// Counts what is on its way, and holds up what would pass `capacity`.
class InFlight {
 public:
  struct Leave {
    void operator()(InFlight* in_flight) const { in_flight->Leave(); }
  };
  /// Counts while it is held.
  using Pass = std::unique_ptr<InFlight, Leave>;

  explicit InFlight(size_t capacity) : capacity_(capacity) {}

  /// Waits for room. Null once closed.
  Pass Enter() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || count_ < capacity_; });
    if (closed_) return nullptr;
    ++count_;
    return Pass(this);
  }

  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  void Leave() {
    const std::lock_guard lock(mutex_);
    --count_;
    changed_.notify_all();
  }

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
  bool closed_ = false;
};

// A thread that runs `body` to fill its queue, for as long as its owner takes from it. The queue is
// made of `queue_arguments`.
template <typename Entry, typename Queue = FrameQueue<Entry>>
class Stage {
 public:
  template <typename... QueueArguments>
  Stage(SlideCtx& slide, const char* name, std::function<int(Queue&)> body,
        QueueArguments&&... queue_arguments)
      : queue_(std::forward<QueueArguments>(queue_arguments)...),
        thread_([this, &slide, name, body = std::move(body)] {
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

// A pass comes first, so that it outlasts the picture that it counts: the next picture then finds
// this one's memory free.
struct DrawnFrame {
  InFlight::Pass pass;  ///< Of a frame that is written as it was built, or of a drawn picture.
  int64_t time_us = 0;
  std::shared_ptr<const Picture> picture;  ///< Null for a frame that repeats the one before.
  bool as_it_is = false;                   ///< The frame's own picture, not drawn or composed.
};

struct BuiltFrame {
  InFlight::Pass pass;  ///< Held for as long as its decoded pictures are.
  FrameList frame;
  PictureRef as_it_is;   ///< The frame's own picture, when the writer takes it so.
  bool repeats = false;  ///< It draws what the frame before drew; it holds no layers then.
};

// A video's pictures are decoded for each frame; still pictures are shared by all that show them.
bool HoldsDecodedPictures(const FrameList& frame) {
  return std::ranges::any_of(frame.layers, [](const FrameLayer& layer) {
    return layer.picture && (layer.picture->fmt == KernelPixFmt::Nv12 ||
                             layer.picture->fmt == KernelPixFmt::Yuv420p);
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

// Most frames of a slideshow show still pictures that the frame before showed as well. Such a
// frame is written as the picture that was drawn or composed for the one before, which the writer
// still holds; it does not hold a decoded picture that it was given as it is.
class RepeatFinder {
 public:
  explicit RepeatFinder(FramesAlikeCallback alike) : alike_(std::move(alike)) {}

  bool Repeats(const FrameList& frame, bool as_it_is) {
    if (!as_it_is && before_ && alike_(*before_, frame)) return true;
    if (alike_ && !as_it_is) {
      before_ = frame;
    } else {
      before_.reset();
    }
    return false;
  }

 private:
  FramesAlikeCallback alike_;
  std::optional<FrameList> before_;  ///< The last frame that was drawn or composed.
};

// The frames for the drawers, in turns. Those that go to the writer as they are, and those that
// repeat the frame before, pass the drawers without work. Of the frames that hold decoded pictures
// only a few are on their way at once: those that go as they are until they are written, the
// others until they are drawn.
class BuiltFrames {
 public:
  BuiltFrames(const FrameWriter& writer, FramesAlikeCallback alike)
      : writer_(writer),
        repeats_(std::move(alike)),
        turns_(kBuiltFrames),
        plain_(kPlainFrames),
        to_draw_(kDecodedFramesToDraw) {}

  bool Put(FrameList frame) {
    BuiltFrame built{.frame = std::move(frame)};
    built.as_it_is = PictureAsItIs(built.frame, writer_);
    built.repeats = repeats_.Repeats(built.frame, built.as_it_is != nullptr);
    if (built.repeats) built.frame.layers.clear();
    InFlight* const counted = built.as_it_is                      ? &plain_
                              : HoldsDecodedPictures(built.frame) ? &to_draw_
                                                                  : nullptr;
    if (counted) {
      built.pass = counted->Enter();
      if (!built.pass) return false;
    }
    return turns_.Put(std::move(built));
  }
  void Close() {
    turns_.Close();
    plain_.Close();
    to_draw_.Close();
  }
  FrameQueue<BuiltFrame>& operator[](size_t turn) { return turns_[turn]; }

 private:
  const FrameWriter& writer_;
  RepeatFinder repeats_;
  InTurns<BuiltFrame> turns_;
  InFlight plain_;
  InFlight to_draw_;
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

int ThreadBuildFrames(SlideCtx& slide, BuiltFrames& built) {
  return WalkTimeline<FrameList>(slide, built, [&](int64_t time_us, FrameList& frame) {
    const int result = PreviewProcessGroupList(slide, time_us, FrameUse::Output, frame);
    frame.flags = kFrameMustShow;
    return result;
  });
}

bool CallsTheHost(const FrameList& frame) {
  return std::ranges::any_of(frame.layers,
                             [](const FrameLayer& layer) { return layer.user_draw.callback; });
}

// What draws the frames of one queue.
struct Drawing {
  SlideCtx& slide;
  const FrameWriter& writer;
  std::mutex& host_calls;
  BorderedPictures pictures{slide, writer.size, writer.fmt};
  YuvCompositor composer{writer.size, writer.matrix};
};

// Composes the frame in YUV where it can, and else has the callback draw it. The host's draw
// callbacks are called one at a time, however many frames are being drawn.
int Draw(Drawing& drawing, const FrameList& frame, PictureRef& drawn) {
  if (drawing.writer.takes_plain_pictures) {
    if (const int result = drawing.composer.Compose(frame, drawn); result < 0 || drawn) {
      return result;
    }
  }
  std::shared_ptr<Picture> picture = drawing.pictures.Take();
  if (!picture) return Fail(ErrorKind::OutOfMemory);
  std::unique_lock host_lock(drawing.host_calls, std::defer_lock);
  if (CallsTheHost(frame)) host_lock.lock();
  const int result = RenderFrame(drawing.slide.cb_video_encode_frame, frame, drawing.writer.fmt,
                                 drawing.pictures.Inside(*picture));
  drawn = std::move(picture);
  return result;
}

// Draws the frames that one queue gets, but for those that the writer takes as they are. Each
// picture that it draws holds one of `pictures`' passes until the writer has taken it.
int ThreadDispatchVideoSurface(SlideCtx& slide, const FrameWriter& writer,
                               FrameQueue<BuiltFrame>& built, std::mutex& host_calls,
                               InFlight& pictures, FrameQueue<DrawnFrame>& drawn) {
  Drawing drawing{slide, writer, host_calls};
  for (BuiltFrame entry; TakeNext(built, entry) && !slide.abort_request; entry = {}) {
    DrawnFrame out{.time_us = entry.frame.pts, .picture = std::move(entry.as_it_is)};
    out.as_it_is = out.picture != nullptr;
    if (out.as_it_is) {
      out.pass = std::move(entry.pass);  // Its picture is what waits for the writer.
    } else if (!entry.repeats) {
      out.pass = pictures.Enter();
      if (!out.pass) break;
      if (const int result = Draw(drawing, entry.frame, out.picture); result < 0) return result;
    }
    // What the frame was made of is let go of before it waits for the writer, and before its
    // pass, so that the next frame finds its memory free.
    entry.frame = {};
    entry = {};
    if (!drawn.Put(std::move(out))) break;
  }
  return kOk;
}

int ThreadDispatchVideo(SlideCtx& slide, const FrameWriter& writer, FrameQueue<DrawnFrame>& drawn) {
  BorderedPictures pictures(slide, writer.size, KernelPixFmt::BgraPicture);
  CpuCompositor compositor(slide);
  return WalkTimeline<DrawnFrame>(slide, drawn, [&](int64_t time_us, DrawnFrame& frame) {
    const std::shared_ptr<Picture> picture = pictures.Take();
    if (!picture) return Fail(ErrorKind::OutOfMemory);
    frame = {.time_us = time_us, .picture = picture};
    return compositor.Compose(time_us, pictures.Inside(*picture));
  });
}

// A file without any picture would not play.
int WriteBlackFrame(const FrameWriter& writer) {
  auto black = std::make_shared<const Picture>(AllocPicture(writer.fmt, writer.size));
  return *black ? writer.write(black, 0) : Fail(ErrorKind::OutOfMemory);
}

using Drawer = Stage<DrawnFrame>;

int Write(const FrameWriter& writer, const DrawnFrame& frame, const PictureRef& before) {
  if (frame.picture) return writer.write(frame.picture, frame.time_us);
  // The frame before was drawn or composed, so `before` holds it.
  if (!before) return Fail(ErrorKind::General);
  const int repeated = writer.repeat ? writer.repeat(frame.time_us) : 0;
  return repeated != 0 ? repeated : writer.write(before, frame.time_us);
}

// Takes the frames from the drawers in turn.
int WriteDrawnFrames(SlideCtx& slide, const FrameWriter& writer, std::span<Drawer* const> drawers) {
  bool wrote = false;
  PictureRef before;  // What a repeat writes again.
  // A frame that was being made when the abort came may be incomplete.
  for (size_t turn = 0; !slide.abort_request; ++turn) {
    DrawnFrame frame;
    if (!drawers[turn % drawers.size()]->Next(frame) || slide.abort_request) break;
    if (const int result = Write(writer, frame, before); result < 0) return result;
    if (frame.picture) before = frame.as_it_is ? nullptr : std::move(frame.picture);
    wrote = true;
    slide.export_state.progress =
        static_cast<int>(frame.time_us * ExportState::kDone / slide.total_time);
  }
  return wrote || slide.run_error != 0 ? kOk : WriteBlackFrame(writer);
}

// Two frames are drawn at once, each on a context of its own: on a software renderer one's serial
// steps, such as its upload and its read-back, overlap the other's drawing.
int WriteRenderedFrames(SlideCtx& slide, const FrameWriter& writer) {
  Stage<FrameList, BuiltFrames> builder(
      slide, "tavrel-build", [&](BuiltFrames& built) { return ThreadBuildFrames(slide, built); },
      writer, slide.cb_frames_drawn_alike);
  std::mutex host_calls;
  // Each drawer counts its own: the writer takes the frames in turn, so a drawer whose pictures
  // are all taken up only waits for frames that come before the one it would draw.
  const size_t ahead = PicturesDrawnAhead(writer.size);
  std::array<InFlight, 2> pictures{InFlight(ahead), InFlight(ahead)};
  const auto draw = [&](size_t turn) {
    return [&, turn](FrameQueue<DrawnFrame>& drawn) {
      return ThreadDispatchVideoSurface(slide, writer, builder.queue()[turn], host_calls,
                                        pictures[turn], drawn);
    };
  };
  Drawer first(slide, "tavrel-draw", draw(0), kQueuedFrames);
  Drawer second(slide, "tavrel-draw", draw(1), kQueuedFrames);
  // Before the drawers are joined: one that has ended early would leave the builder waiting on its
  // queue, and the other drawer waiting on the builder; one that waits for room for a picture
  // would wait for a writer that has stopped.
  const struct EndBuilding {
    BuiltFrames& built;
    std::array<InFlight, 2>& pictures;
    ~EndBuilding() {
      built.Close();
      for (InFlight& drawer : pictures) drawer.Close();
    }
  } end_building{builder.queue(), pictures};
  return WriteDrawnFrames(slide, writer, std::array{&first, &second});
}

int WriteFrames(SlideCtx& slide, const FrameWriter& writer) {
  if (slide.cb_video_encode_frame) return WriteRenderedFrames(slide, writer);
  Drawer drawer(
      slide, "tavrel-draw", [&](auto& drawn) { return ThreadDispatchVideo(slide, writer, drawn); },
      kComposedFrames);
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

size_t PicturesDrawnAhead(Size size) {
  const std::optional<size_t> bytes = PictureBytes(KernelPixFmt::Rgba, size);
  const size_t fit = bytes && *bytes > 0 ? kPicturesDrawnAheadBytes / *bytes : 0;
  return std::clamp(fit, kFewestPicturesDrawnAhead, kMostPicturesDrawnAhead);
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
