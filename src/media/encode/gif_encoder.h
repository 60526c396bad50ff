#pragma once

#include <string>

#include "media/picture/picture.h"

namespace tavrel {

/// Writes one animated GIF file, each frame with a palette of its own.
struct GifEncoderCtx {
  ~GifEncoderCtx();

  Size size;
  int delay = 0;    ///< How long each frame shows, in hundredths of a second.
  int repeat = -1;  ///< The loop count; negative writes no loop block.
  int worker_count = 1;
};

int GifEncoderOpen(GifEncoderCtx& gif, const std::string& path);

/// Takes a copy of a B,G,R,A frame of the writer's size. Alpha is ignored.
int GifEncoderAddFrame(GifEncoderCtx& gif, ConstPixelView frame);

/// Writes every frame that was added and the trailer. Returns the first failure of the whole run.
int GifEncoderClose(GifEncoderCtx& gif);

}  // namespace tavrel
