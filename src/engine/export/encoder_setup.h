#pragma once

#include "engine/slide_ctx.h"
#include "media/encode/encoder.h"
#include "media/encode/gif_encoder.h"

// The context's output settings as the writers take them. `size` includes the black borders.

namespace tavrel {

/// The matrix of the file's YUV: BT.709 when the timeline's first video is tagged so, else BT.601.
/// Pictures decoded with it go to the encoder as they are; drawn frames are converted to it.
YuvMatrix OutputMatrix(SlideCtx& slide);

int SetUpVideoStream(SlideCtx& slide, Size size, YuvMatrix matrix, RtmpContext& encoder);
int SetUpAudioStream(SlideCtx& slide, RtmpContext& encoder);
void SetUpGif(const SlideCtx& slide, Size size, GifEncoderCtx& gif);

}  // namespace tavrel
