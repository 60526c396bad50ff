#pragma once

#include <algorithm>

#include "media/probe.h"
#include "tavrel/types.h"

namespace tavrel {

/// Writes the named fields of the blocks that the host gave, and leaves their reserved bytes alone.
inline void FillInfoBlocks(const MediaInfo& info, VEAudioInfo* audio, VEVideoInfo* video) {
  if (audio) {
    std::ranges::copy(info.audio.codec_name, audio->codec_name);
    audio->channels = info.audio.channels;
    audio->sample_rate = info.audio.sample_rate;
    audio->bit_rate = info.audio.bit_rate;
  }
  if (video) {
    std::ranges::copy(info.video.codec_name, video->codec_name);
    video->width = info.video.width;
    video->height = info.video.height;
    video->bit_rate = info.video.bit_rate;
    video->frame_rate = info.video.frame_rate;
    video->display_aspect = info.video.display_aspect;
    video->rotate = info.video.rotate;
  }
}

}  // namespace tavrel
