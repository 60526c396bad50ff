#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/frame/frame_list.h"

// The engine's only ways up. All run on its own threads as well as on the editing thread.

namespace tavrel {

struct LoadImageRequest {
  Size source_size;    ///< Out: the picture's size in its file.
  Size size;           ///< The size to deliver: out on a size query, in on a load.
  PictureRef picture;  ///< Out, on a load: B,G,R,A.
};

enum class LoadImageMode { Sizes = 0, Pixels = 1 };

using LoadImageCallback =
    std::function<int(const std::string& path, LoadImageMode mode, LoadImageRequest& request)>;

struct LoadVideoInfo {
  int64_t duration = 0;
  Size size;  ///< As displayed, after `rotate`.
  int rotate = 0;
  bool has_audio = false;
  YuvMatrix matrix = YuvMatrix::Bt601;  ///< What the video stream is tagged with.
};

using LoadVideoCallback = std::function<std::optional<LoadVideoInfo>(const std::string& path)>;

/// Shows a preview frame. Null reports that the run has ended with a failure. A negative result
/// ends the preview with that failure.
using PreviewFrameCallback = std::function<int(const FrameList* frame)>;

/// Plays a block of preview sound. An empty block says that the timeline was played to its end; the
/// play state is Stopped when that call returns. It must not call into the engine.
using PreviewAudioCallback = std::function<void(std::span<const int16_t> samples)>;

/// Draws an export or snapshot frame into `target`, in `format`, and returns when it is there.
using RenderFrameCallback =
    std::function<int(const FrameList& frame, KernelPixFmt format, PixelView target)>;

/// Whether the render callback draws the two frames to the same pixels. False when in doubt.
using FramesAlikeCallback = std::function<bool(const FrameList& a, const FrameList& b)>;

}  // namespace tavrel
