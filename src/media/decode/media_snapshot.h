#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/decode/frame_converter.h"
#include "media/decode/frame_rule.h"
#include "media/picture/picture.h"
#include "media/probe.h"
#include "platform/webp_animation.h"

namespace tavrel {

struct VideoSource;

/// Takes still frames out of one file. One thread at a time uses it.
struct MediaSnapshotCtx {
  MediaSnapshotCtx();
  ~MediaSnapshotCtx();

  std::string path;
  MediaInfo info;
  /// Keeps the frames passed on the way to a request, for a caller that walks backwards.
  bool cache_frames = false;
  int64_t nMaxCacheSize = 150'000'000;
  /// A time after the last frame fails with ErrorKind::EndOfFile, in place of giving that frame.
  bool fail_at_end = false;
  /// Asked before each packet is read; true gives the snapshot up.
  std::function<bool()> interrupt;

  // A file is one of these three, or sound alone.
  PictureRef picture;
  WebpAnimPtr webp;
  std::unique_ptr<VideoSource> video;

  ShownWebpFrame webp_frame;  ///< The one last read.
  /// The frames last decoded, oldest first, as the codec gave them. Without `cache_frames`, one.
  std::deque<FramePtr> frames;
  int64_t cached_bytes = 0;
  /// The frames held answer every request whose frame starts at this time or later, and before the
  /// newest.
  int64_t cached_from = 0;
  /// The last frame's time, once a request has run into the end. Later times then always fail.
  std::optional<int64_t> nMaxTime;
  FrameConverter converter;
};

/// Null when the file cannot be read.
std::unique_ptr<MediaSnapshotCtx> OpenMediaSnapshot(const std::string& path);

/// Scales a frame, upright, into `target`: when `accurate`, the one that starts nearest to
/// `time_us`, measured by the file's own frame intervals (ShowsNext); otherwise a key frame near
/// it.
int TakeMediaSnapshot(MediaSnapshotCtx& media, int64_t time_us, PixelView target, bool accurate);

/// The same into a limited-range picture whose `fmt` is Yuv420p or Nv12.
int TakeMediaSnapshot(MediaSnapshotCtx& media, int64_t time_us, Picture& target, bool accurate);

}  // namespace tavrel
