#pragma once

#include "media/picture/picture.h"
#include "platform/ffmpeg.h"
#include "platform/vectors.h"

namespace tavrel {

/// Converts 32-bit pixels, B,G,R,A or R,G,B,A by `fmt`, into the limited-range 4:2:0 frame `to`
/// of the same size, planar or NV12, by `matrix`. Each level is within half a step and a fiftieth
/// of the matrix's own result. Each chroma sample is that of the mean of its four pixels, so the
/// chroma sits between them, where the BT.601 conversion puts it too.
void RgbToYuv(ConstPixelView from, KernelPixFmt fmt, YuvMatrix matrix, AVFrame& to,
              Vectors vectors = Vectors::Widest);

}  // namespace tavrel
