#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>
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

/// A damaged stream may put any number in a colour field, and C++ may not even load one that lies
/// outside the enumeration. This reads the field as the int that it is, and gives `unspecified` for
/// a value from `count` on or below 0.
template <typename Tag>
Tag KnownTag(const Tag& field, Tag count, Tag unspecified) {
  static_assert(sizeof(Tag) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value >= 0 && value < static_cast<int>(count) ? static_cast<Tag>(value) : unspecified;
}

/// FFmpeg's AV_TIME_BASE_Q is a C compound literal.
inline constexpr AVRational kMicrosecondTimeBase{1, AV_TIME_BASE};

}  // namespace tavrel
