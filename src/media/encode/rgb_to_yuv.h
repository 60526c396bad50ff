#pragma once

#include "media/picture/picture.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Converts 32-bit pixels, B,G,R,A or R,G,B,A by `fmt`, into the limited-range planar 4:2:0 frame
/// `to` of the same size, by `matrix`. Each chroma sample is that of the mean of its four pixels,
/// so the chroma sits between them, where the BT.601 conversion puts it too.
void RgbToI420(ConstPixelView from, KernelPixFmt fmt, YuvMatrix matrix, AVFrame& to);

}  // namespace tavrel
