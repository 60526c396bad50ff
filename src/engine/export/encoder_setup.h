#pragma once

#include "engine/slide_ctx.h"
#include "media/encode/encoder.h"
#include "media/encode/gif_encoder.h"

// The context's output settings as the writers take them. `size` includes the black borders.

namespace tavrel {

int SetUpVideoStream(SlideCtx& slide, Size size, RtmpContext& encoder);
int SetUpAudioStream(SlideCtx& slide, RtmpContext& encoder);
void SetUpGif(const SlideCtx& slide, Size size, GifEncoderCtx& gif);

}  // namespace tavrel
