#pragma once

#include "platform/ffmpeg.h"

namespace tavrel {

inline AVPixelFormat FormatOf(const AVFrame& frame) {
  return static_cast<AVPixelFormat>(frame.format);
}

inline AVPixelFormat FormatOf(const AVStream& video) {
  return static_cast<AVPixelFormat>(video.codecpar->format);
}

/// Both are false for an unknown format, and true for one with a palette.
bool IsRgb(AVPixelFormat format);
bool HasAlpha(AVPixelFormat format);

bool IsFullRange(const AVFrame& frame);

/// A scaler between frames like these two, which heeds their ranges and colour matrices. `flags`
/// are FFmpeg's SWS_ flags. Null on failure.
ScalerPtr MakeScaler(const AVFrame& source, const AVFrame& target, int flags);

}  // namespace tavrel
