#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/picture/picture.h"
#include "media/probe.h"

namespace tavrel {

/// Takes still frames out of one file. One thread at a time uses it.
struct MediaSnapshotCtx {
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
};

std::unique_ptr<MediaSnapshotCtx> OpenMediaSnapshot(const std::string& path);

/// Scales a frame, upright, into `target`: when `accurate`, the first at or after `time_us`;
/// otherwise a key frame near it.
int TakeMediaSnapshot(MediaSnapshotCtx& media, int64_t time_us, PixelView target, bool accurate);

}  // namespace tavrel
