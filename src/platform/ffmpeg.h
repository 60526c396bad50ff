#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <new>

#include "platform/owner.h"

namespace tavrel {

using InputPtr = Owner<AVFormatContext, avformat_close_input>;
using CodecPtr = Owner<AVCodecContext, avcodec_free_context>;
using FramePtr = Owner<AVFrame, av_frame_free>;
using PacketPtr = Owner<AVPacket, av_packet_free>;
using ScalerPtr = Owner<SwsContext, sws_freeContext>;
using ResamplerPtr = Owner<SwrContext, swr_free>;
using FilterGraphPtr = Owner<AVFilterGraph, avfilter_graph_free>;

/// Throws std::bad_alloc, as `new` does.
inline FramePtr NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

/// Throws std::bad_alloc, as `new` does.
inline PacketPtr NewPacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

/// FFmpeg's AV_TIME_BASE_Q is a C compound literal.
inline constexpr AVRational kMicrosecondTimeBase{1, AV_TIME_BASE};

}  // namespace tavrel
