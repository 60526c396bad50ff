#pragma once

#include <string>

#include "engine/slide_ctx.h"
#include "support/sound.h"

namespace tavrel::test {

/// A new audio item. Throws on a failure.
AudioMedia* AddSound(SlideCtx& slide, const std::string& path, TimeRange timeline,
                     TimeRange cut = {});

/// The timeline's sound from `from_us` to its end. Throws on a failure.
Sound Mix(SlideCtx& slide, int64_t from_us = 0);

/// White noise, in which every sample says where it comes from.
Sound Noise(double seconds, double level = 0.4, int channels = 2, int rate = 44100);

}  // namespace tavrel::test
